// Weighted k-means refinement of a chosen palette at 8 bits per component.
#include "media/palette_refine.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace media {

namespace {

uint32_t slot_of(uint32_t rgb, uint32_t bits) { return (rgb * 2654435761u) >> (32 - bits); }

}  // namespace

void ColourHistogram::grow() {
  const size_t capacity = keys_.empty() ? size_t(1) << 16 : keys_.size() * 2;
  std::vector<uint32_t> keys(capacity, 0), counts(capacity, 0);
  const uint32_t bits = uint32_t(__builtin_ctzll(capacity));
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!keys_[i]) continue;
    uint32_t s = slot_of(keys_[i] - 1, bits);
    while (keys[s]) s = uint32_t((s + 1) & (capacity - 1));
    keys[s] = keys_[i];
    counts[s] = counts_[i];
  }
  keys_ = std::move(keys);
  counts_ = std::move(counts);
}

void ColourHistogram::add(uint32_t rgb, uint64_t n) {
  rgb &= 0xFFFFFF;
  if (keys_.empty() || uint64_t(used_) * 2 >= keys_.size()) {
    if (used_ >= kMaxColours) {
      // Known colours still count; a new one marks the table full.
    } else {
      grow();
    }
  }
  const size_t mask = keys_.size() - 1;
  const uint32_t bits = uint32_t(__builtin_ctzll(keys_.size()));
  for (size_t s = slot_of(rgb, bits);; s = (s + 1) & mask) {
    if (keys_[s] == rgb + 1) {
      counts_[s] = uint32_t(std::min<uint64_t>(uint64_t(counts_[s]) + n, UINT32_MAX));
      return;
    }
    if (!keys_[s]) {
      if (used_ >= kMaxColours) {
        full_ = true;
        return;
      }
      keys_[s] = rgb + 1;
      counts_[s] = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
      ++used_;
      return;
    }
  }
}

uint8_t nearest_entry_exact(const uint8_t* palette, int32_t first, int32_t size, uint32_t rgb) {
  const int32_t r = int32_t(rgb >> 16), g = int32_t((rgb >> 8) & 255), b = int32_t(rgb & 255);
  int32_t best = INT32_MAX, best_k = first;
  for (int32_t k = first; k < first + size; ++k) {
    const uint8_t* p = palette + 3 * k;
    const int32_t dr = r - p[0], dg = g - p[1], db = b - p[2];
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      best_k = k;
      if (d == 0) break;
    }
  }
  return uint8_t(best_k);
}

uint64_t palette_error(const uint8_t* palette, int32_t first, int32_t size,
                       const ColourHistogram& colours) {
  uint64_t error = 0;
  colours.each([&](uint32_t rgb, uint32_t n) {
    const uint8_t* p = palette + 3 * nearest_entry_exact(palette, first, size, rgb);
    const int64_t dr = int64_t(rgb >> 16) - p[0], dg = int64_t((rgb >> 8) & 255) - p[1],
                  db = int64_t(rgb & 255) - p[2];
    error += uint64_t(n) * uint64_t(dr * dr + dg * dg + db * db);
  });
  return error;
}

namespace {

struct Point {
  std::array<int32_t, 3> c;
  uint32_t n;
};

// The entries of the range sorted along one component, so that a nearest
// search can stop once that component alone is farther than the best.
struct SortedEntries {
  int axis = 1;
  std::vector<std::array<int32_t, 3>> colour;  // in sorted order
  std::vector<int32_t> index;                  // range-relative entry of each
  std::vector<int32_t> position;               // sorted place of each entry
};

SortedEntries sort_entries(const std::vector<std::array<int32_t, 3>>& entries, int axis) {
  SortedEntries s;
  s.axis = axis;
  s.index.resize(entries.size());
  std::iota(s.index.begin(), s.index.end(), 0);
  std::stable_sort(s.index.begin(), s.index.end(),
                   [&](int32_t a, int32_t b) { return entries[a][axis] < entries[b][axis]; });
  s.position.resize(entries.size());
  for (size_t i = 0; i < s.index.size(); ++i) {
    s.colour.push_back(entries[size_t(s.index[i])]);
    s.position[size_t(s.index[i])] = int32_t(i);
  }
  return s;
}

// The nearest entry (range-relative) and its squared distance.
// The entry the colour went to last time bounds the search from the start.
std::pair<int32_t, int32_t> nearest_sorted(const SortedEntries& s, const Point& p,
                                           int32_t previous) {
  const int axis = s.axis;
  const int32_t v = p.c[axis];
  const auto n = int32_t(s.colour.size());
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (s.colour[size_t(mid)][axis] < v)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t best = INT32_MAX, best_i = 0;
  if (previous >= 0) {
    best_i = s.position[size_t(previous)];
    const auto& e = s.colour[size_t(best_i)];
    const int32_t dr = p.c[0] - e[0], dg = p.c[1] - e[1], db = p.c[2] - e[2];
    best = dr * dr + dg * dg + db * db;
  }
  auto visit = [&](int32_t i) {
    const auto& e = s.colour[size_t(i)];
    const int32_t dr = p.c[0] - e[0], dg = p.c[1] - e[1], db = p.c[2] - e[2];
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < best || (d == best && s.index[size_t(i)] < s.index[size_t(best_i)])) {
      best = d;
      best_i = i;
    }
  };
  for (int32_t up = lo, down = lo - 1; up < n || down >= 0;) {
    bool going = false;
    if (up < n) {
      const int32_t gap = s.colour[size_t(up)][axis] - v;
      if (gap * gap <= best) {
        visit(up++);
        going = true;
      } else {
        up = n;
      }
    }
    if (down >= 0) {
      const int32_t gap = v - s.colour[size_t(down)][axis];
      if (gap * gap <= best) {
        visit(down--);
        going = true;
      } else {
        down = -1;
      }
    }
    if (!going) break;
  }
  return {s.index[size_t(best_i)], best};
}

}  // namespace

void refine_palette(uint8_t* palette, int32_t first, int32_t size, int32_t free_first,
                    int32_t free_count, const ColourHistogram& colours) {
  if (colours.full() || colours.size() == 0 || size <= 0 || free_count <= 0) return;
  std::vector<Point> points;
  points.reserve(colours.size());
  std::array<int32_t, 3> low{255, 255, 255}, high{0, 0, 0};
  colours.each([&](uint32_t rgb, uint32_t n) {
    const Point p{{int32_t(rgb >> 16), int32_t((rgb >> 8) & 255), int32_t(rgb & 255)}, n};
    for (int c = 0; c < 3; ++c) {
      low[size_t(c)] = std::min(low[size_t(c)], p.c[size_t(c)]);
      high[size_t(c)] = std::max(high[size_t(c)], p.c[size_t(c)]);
    }
    points.push_back(p);
  });
  // Sorting along the widest component of the colours cuts the most.
  int axis = 0;
  for (int c = 1; c < 3; ++c)
    if (high[size_t(c)] - low[size_t(c)] > high[size_t(axis)] - low[size_t(axis)]) axis = c;

  std::vector<std::array<int32_t, 3>> entries{size_t(size)};
  for (int32_t k = 0; k < size; ++k)
    for (int c = 0; c < 3; ++c) entries[size_t(k)][size_t(c)] = palette[3 * (first + k) + c];
  const int32_t movable_lo = free_first - first, movable_hi = movable_lo + free_count;

  std::vector<std::array<uint64_t, 4>> sums{size_t(size)};
  std::vector<int32_t> assigned(points.size(), -1);
  uint64_t previous = UINT64_MAX;
  for (int pass = 0; pass < 16; ++pass) {
    const SortedEntries sorted = sort_entries(entries, axis);
    std::fill(sums.begin(), sums.end(), std::array<uint64_t, 4>{});
    uint64_t error = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      const auto [k, d] = nearest_sorted(sorted, p, assigned[i]);
      assigned[i] = k;
      auto& s = sums[size_t(k)];
      for (int c = 0; c < 3; ++c) s[size_t(c)] += uint64_t(p.n) * uint64_t(p.c[size_t(c)]);
      s[3] += p.n;
      error += uint64_t(p.n) * uint64_t(d);
    }
    // Each pass can only lower the error: stop when it hardly does.
    if (previous != UINT64_MAX && previous - error <= previous / 1000) break;
    previous = error;
    bool moved = false;
    for (int32_t k = std::max(movable_lo, 0); k < std::min(movable_hi, size); ++k) {
      const auto& s = sums[size_t(k)];
      if (s[3] == 0) continue;
      for (int c = 0; c < 3; ++c) {
        // The nearest whole value to the centre: no other 8-bit value is closer.
        const auto centre = int32_t((s[size_t(c)] + s[3] / 2) / s[3]);
        if (centre != entries[size_t(k)][size_t(c)]) moved = true;
        entries[size_t(k)][size_t(c)] = centre;
      }
    }
    if (!moved) break;
  }
  for (int32_t k = std::max(movable_lo, 0); k < std::min(movable_hi, size); ++k)
    for (int c = 0; c < 3; ++c)
      palette[3 * (first + k) + c] = uint8_t(entries[size_t(k)][size_t(c)]);
}

}  // namespace media
