// Weighted k-means refinement of a chosen palette at 8 bits per component.
#include "media/palette/palette_refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <tuple>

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

uint8_t ExactColourCache::miss(const uint8_t* palette, int32_t first, int32_t size, uint32_t rgb) {
  if (size <= 0 || first < 0 || first + size > 256)
    return nearest_entry_exact(palette, first, size, rgb);
  if (sorted.empty()) {
    std::array<int32_t, 3> low{255, 255, 255}, high{0, 0, 0};
    for (int32_t k = first; k < first + size; ++k) {
      const std::array<int32_t, 4> e{palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], k};
      for (size_t c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], e[c]);
        high[c] = std::max(high[c], e[c]);
      }
      sorted.push_back(e);
    }
    axis = 0;
    for (int c = 1; c < 3; ++c)
      if (high[size_t(c)] - low[size_t(c)] > high[size_t(axis)] - low[size_t(axis)]) axis = c;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
      return a[size_t(axis)] < b[size_t(axis)];
    });
  }
  const std::array<int32_t, 3> p{int32_t(rgb >> 16), int32_t((rgb >> 8) & 255), int32_t(rgb & 255)};
  const int32_t v = p[size_t(axis)];
  const auto n = int32_t(sorted.size());
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), v,
                                   [&](const auto& e, int32_t x) { return e[size_t(axis)] < x; });
  const auto lo = int32_t(at - sorted.begin());
  int32_t best = INT32_MAX, best_k = 256;
  auto visit = [&](int32_t i) {
    const auto& e = sorted[size_t(i)];
    const int32_t dr = p[0] - e[0], dg = p[1] - e[1], db = p[2] - e[2];
    const int32_t d = dr * dr + dg * dg + db * db;
    // The lowest entry wins a tie, as in nearest_entry_exact.
    if (d < best || (d == best && e[3] < best_k)) {
      best = d;
      best_k = e[3];
    }
  };
  // Outwards from the colour's place until the sorted component alone is
  // farther than the best found.
  for (int32_t i = lo; i < n; ++i) {
    const int32_t gap = sorted[size_t(i)][size_t(axis)] - v;
    if (gap * gap > best) break;
    visit(i);
  }
  for (int32_t i = lo - 1; i >= 0; --i) {
    const int32_t gap = v - sorted[size_t(i)][size_t(axis)];
    if (gap * gap > best) break;
    visit(i);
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

constexpr int kMaxPasses = 32;
constexpr int kRelocations = 16;  // per pass, at most
constexpr uint64_t kStopRatio = 1000;
constexpr int kMaxKicks = 1;  // forced relocations at fixed points

int32_t distance(const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b) {
  const int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return dr * dr + dg * dg + db * db;
}

struct Point {
  std::array<int32_t, 3> c;
  uint32_t n;
};

// For each cell of 16 x 16 x 16 colours, the entries that can be nearest
// to some colour in it: those no farther from the cell than the cell's
// farthest corner is from the entry that is best in the worst case. The
// lists keep the entries in order, so the first of equal distances wins.
// A cell's list is made when a colour first falls into it.
class CellLists {
 public:
  static constexpr int kCells = 16 * 16 * 16;

  explicit CellLists(const std::vector<std::array<int32_t, 3>>& entries)
      : entries_(entries),
        count_(kCells, kUnbuilt),
        bound_(kCells, 0),
        items_(size_t(kCells) * entries.size()),
        components_(entries.size() * 3),
        near_(entries.size()) {
    for (size_t k = 0; k < entries.size(); ++k)
      for (size_t c = 0; c < 3; ++c) components_[c * entries.size() + k] = entries[k][c];
  }

  struct Nearest {
    int32_t entry;   // range-relative, the lowest on a tie
    int32_t d;       // its squared distance
    int32_t second;  // no other entry is nearer (squared) than this
  };
  // The nearest entry, and a bound under the distance of every other:
  // the second nearest of the cell's list, or the distance beyond which
  // the entries left out of the list lie.
  Nearest nearest(const Point& p) {
    const int cell = (p.c[0] >> 4) << 8 | (p.c[1] >> 4) << 4 | (p.c[2] >> 4);
    if (count_[size_t(cell)] == kUnbuilt) build(cell);
    const uint8_t* item = items_.data() + size_t(cell) * entries_.size();
    int32_t best = INT32_MAX, second = INT32_MAX, best_k = 0;
    for (uint32_t i = 0; i < count_[size_t(cell)]; ++i) {
      const auto& e = entries_[item[i]];
      const int32_t dr = p.c[0] - e[0], dg = p.c[1] - e[1], db = p.c[2] - e[2];
      const int32_t d = dr * dr + dg * dg + db * db;
      if (d < best) {
        second = best;
        best = d;
        best_k = item[i];
      } else if (d < second) {
        second = d;
      }
    }
    return {best_k, best, std::min(second, bound_[size_t(cell)])};
  }

 private:
  static constexpr uint32_t kUnbuilt = UINT32_MAX;

  void build(int cell) {
    const int32_t low[3] = {(cell >> 8) * 16, ((cell >> 4) & 15) * 16, (cell & 15) * 16};
    const size_t size = entries_.size();
    // Branch-free over the entries' components kept apart, so the
    // compiler can do several entries at once.
    int32_t bound = INT32_MAX;
    for (size_t k = 0; k < size; ++k) {
      int32_t inside = 0, corner = 0;
      for (int c = 0; c < 3; ++c) {
        const int32_t e = components_[size_t(c) * size + k], lo = low[c], hi = low[c] + 15;
        const int32_t gap = std::max(lo - e, 0) + std::max(e - hi, 0);
        const int32_t far = std::max(e - lo, hi - e);
        inside += gap * gap;
        corner += far * far;
      }
      near_[k] = inside;
      bound = std::min(bound, corner);
    }
    uint8_t* item = items_.data() + size_t(cell) * size;
    uint32_t n = 0;
    for (size_t k = 0; k < size; ++k) {
      item[n] = uint8_t(k);
      n += near_[k] <= bound ? 1 : 0;
    }
    count_[size_t(cell)] = n;
    // An entry left out lies farther than `bound` from every colour of the cell.
    bound_[size_t(cell)] = bound;
  }

  const std::vector<std::array<int32_t, 3>>& entries_;
  std::vector<uint32_t> count_;
  std::vector<int32_t> bound_;
  std::vector<uint8_t> items_;       // range-relative entries, entries.size() per cell
  std::vector<int32_t> components_;  // all reds, then all greens, then all blues
  std::vector<int32_t> near_;
};

}  // namespace

namespace {

// When the picture holds no more colours (beyond those the fixed entries
// already show) than there are free entries, those colours are the best
// palette: each goes to the nearest still unclaimed free entry, so entries
// stay near where the chosen palette put them. False if there are more.
bool place_exact_colours(std::vector<std::array<int32_t, 3>>& entries, int32_t movable_lo,
                         int32_t movable_hi, const std::vector<Point>& points) {
  std::vector<const Point*> missing;
  for (const Point& p : points) {
    bool shown = false;
    for (int32_t k = 0; k < int32_t(entries.size()) && !shown; ++k)
      if ((k < movable_lo || k >= movable_hi) && entries[size_t(k)] == p.c) shown = true;
    if (shown) continue;
    if (int32_t(missing.size()) >= movable_hi - movable_lo) return false;
    missing.push_back(&p);
  }
  std::stable_sort(missing.begin(), missing.end(),
                   [](const Point* a, const Point* b) { return a->n > b->n; });
  std::vector<bool> claimed(entries.size(), false);
  for (const Point* p : missing) {
    int32_t best = INT32_MAX, best_k = -1;
    for (int32_t k = movable_lo; k < movable_hi; ++k) {
      if (claimed[size_t(k)]) continue;
      const auto& e = entries[size_t(k)];
      const int32_t dr = p->c[0] - e[0], dg = p->c[1] - e[1], db = p->c[2] - e[2];
      const int32_t d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        best_k = k;
      }
    }
    claimed[size_t(best_k)] = true;
    entries[size_t(best_k)] = p->c;
  }
  return true;
}

}  // namespace

namespace {

struct Cluster {
  std::array<uint64_t, 3> sum;
  uint64_t n;
  uint64_t error;
  uint64_t worst;   // the largest count x distance of one colour
  size_t worst_at;  // that colour
};

// The state of the Lloyd passes over one palette.
struct LloydPasses {
  LloydPasses(std::vector<std::array<int32_t, 3>>& chosen, int32_t lo, int32_t hi,
              const std::vector<Point>& colours)
      : entries(chosen), movable_lo(lo), movable_hi(hi), points(colours) {}

  std::vector<std::array<int32_t, 3>>& entries;
  const int32_t movable_lo, movable_hi;
  const std::vector<Point>& points;
  const size_t size = entries.size();
  std::vector<Cluster> clusters = std::vector<Cluster>(size);
  std::vector<int32_t> assigned = std::vector<int32_t>(points.size(), -1);
  // Squared distance of each entry to the nearest other.
  std::vector<int32_t> alone = std::vector<int32_t>(size);
  // A colour keeps its entry without a search while it is nearer to it than
  // a lower bound on the distance to every other entry: half the way from
  // its entry to the nearest other, or the second distance of its last
  // search less how far any entry has moved since (`drift` grows by the
  // largest move of each pass; bounds are stored with the drift of their
  // time added).
  std::vector<double> lower = std::vector<double>(points.size(), 0.0);
  int kicks = 0;
  double drift = 0;
  uint64_t previous = UINT64_MAX, best_error = UINT64_MAX;
  std::vector<std::array<int32_t, 3>> best_entries;
  std::vector<std::array<int32_t, 3>> before;

  // A colour nearer to its last entry than half the way from that entry
  // to any other keeps it without a search (the triangle inequality).
  void measure_alone() {
    for (size_t k = 0; k < size; ++k) {
      int32_t m = INT32_MAX;
      for (size_t j = 0; j < size; ++j)
        if (j != k) m = std::min(m, distance(entries[k], entries[j]));
      alone[k] = m;
    }
  }

  // Every colour to its nearest entry, summed into the clusters; the error.
  uint64_t assign(CellLists& lists) {
    std::fill(clusters.begin(), clusters.end(), Cluster{});
    uint64_t error = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      int32_t k = assigned[i], d = 0;
      bool search = k < 0;
      if (!search) {
        d = distance(p.c, entries[size_t(k)]);
        if (int64_t(d) * 4 >= alone[size_t(k)]) {
          const double bound = lower[i] - drift - 1e-6;
          search = bound <= 0 || double(d) >= bound * bound;
        }
      }
      if (search) {
        const CellLists::Nearest n = lists.nearest(p);
        k = n.entry;
        d = n.d;
        lower[i] = std::sqrt(double(n.second)) + drift;
      }
      assigned[i] = k;
      Cluster& c = clusters[size_t(k)];
      for (int j = 0; j < 3; ++j) c.sum[size_t(j)] += uint64_t(p.n) * uint64_t(p.c[size_t(j)]);
      c.n += p.n;
      const uint64_t cost = uint64_t(p.n) * uint64_t(d);
      c.error += cost;
      if (cost > c.worst) {
        c.worst = cost;
        c.worst_at = i;
      }
      error += cost;
    }
    return error;
  }

  size_t worst_cluster() const {
    size_t worst = 0;
    for (size_t j = 1; j < size; ++j)
      if (clusters[j].error > clusters[worst].error) worst = j;
    return worst;
  }

  // A free entry that draws nothing takes the worst colour of the worst
  // cluster, which can only lower the error. Whether one did.
  bool fill_empty() {
    bool split = false;
    for (int32_t k = movable_lo; k < movable_hi; ++k) {
      if (clusters[size_t(k)].n != 0) continue;
      Cluster& w = clusters[worst_cluster()];
      if (w.worst == 0) break;
      entries[size_t(k)] = points[w.worst_at].c;
      w.error -= std::min(w.error, w.worst);
      w.worst = 0;
      split = true;
    }
    return split;
  }

  // The free entry that is worth least (its count times the way to its
  // nearest neighbour bounds what losing it costs) moves into the cluster
  // with the largest error while that is clearly the better use. Such a
  // move can raise the error: the best palette seen is kept. `forced`: at
  // a fixed point, entries move even when that is not clearly better (a
  // regular grid of boxes over evenly spread colours is such a point, and a
  // poor one); the best palette seen is still what counts.
  bool relocate(int pass, bool forced) {
    bool any = false;
    for (int32_t r = 0; r < kRelocations && pass + 8 < kMaxPasses; ++r) {
      int32_t cheap = -1;
      uint64_t cheap_cost = UINT64_MAX;
      for (int32_t k = movable_lo; k < movable_hi; ++k) {
        const uint64_t cost = clusters[size_t(k)].n * uint64_t(alone[size_t(k)]);
        if (clusters[size_t(k)].n && cost < cheap_cost) {
          cheap_cost = cost;
          cheap = k;
        }
      }
      const size_t worst = worst_cluster();
      Cluster& w = clusters[worst];
      if (cheap < 0 || w.worst == 0 || size_t(cheap) == worst) break;
      if (cheap_cost * (forced ? 1 : 4) > w.error) break;
      entries[size_t(cheap)] = points[w.worst_at].c;
      clusters[size_t(cheap)].n = 0;
      w.error -= std::min(w.error, w.worst);
      w.worst = 0;
      any = true;
    }
    return any;
  }

  // Settled (or at a fixed point): once, shake every free entry a little
  // (a fixed pattern, so results repeat) and let the passes settle again;
  // a regular grid of boxes over evenly spread colours is such a point,
  // and a poor one. The best palette seen is what counts. False when no
  // shake is left.
  bool shake(int pass) {
    if (kicks == kMaxKicks || pass + 8 >= kMaxPasses) return false;
    for (int32_t k = movable_lo; k < movable_hi; ++k)
      for (int j = 0; j < 3; ++j) {
        const uint32_t h = (uint32_t(k) * 3 + uint32_t(j)) * 2654435761u;
        const int32_t step = int32_t(h >> 29) - 3;  // -3 to 4
        entries[size_t(k)][size_t(j)] = std::clamp(entries[size_t(k)][size_t(j)] + step, 0, 255);
      }
    ++kicks;
    previous = UINT64_MAX;
    drift += 8;  // no entry moved farther than sqrt(3 x 16)
    return true;
  }

  // Every free entry with colours to the centre of its cluster; whether one
  // moved.
  bool move_to_centres() {
    bool moved = false;
    for (int32_t k = movable_lo; k < movable_hi; ++k) {
      const Cluster& c = clusters[size_t(k)];
      if (c.n == 0) continue;
      for (int j = 0; j < 3; ++j) {
        // The nearest whole value to the centre: no other 8-bit value is closer.
        const auto centre = int32_t((c.sum[size_t(j)] + c.n / 2) / c.n);
        if (centre != entries[size_t(k)][size_t(j)]) moved = true;
        entries[size_t(k)][size_t(j)] = centre;
      }
    }
    return moved;
  }

  void run() {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      CellLists lists(entries);
      before = entries;
      measure_alone();
      const uint64_t error = assign(lists);
      bool split = fill_empty();
      if (error < best_error) {
        best_error = error;
        best_entries = entries;
      }
      if (relocate(pass, false)) split = true;
      // Each pass can only lower the error: stop when it hardly does.
      const bool settled = !split && previous != UINT64_MAX && error <= previous &&
                           previous - error <= previous / kStopRatio;
      previous = error;
      if (settled) {
        if (!shake(pass)) break;
        continue;
      }
      const bool moved = move_to_centres() || split;
      if (!moved && !shake(pass)) break;
      int32_t largest = 0;
      for (size_t k = 0; k < size; ++k)
        largest = std::max(largest, distance(before[k], entries[k]));
      drift += std::sqrt(double(largest));
    }
    // The last move is measured too; a relocation may have left it worse.
    CellLists lists(entries);
    uint64_t error = 0;
    for (size_t i = 0; i < points.size(); ++i)
      error += uint64_t(points[i].n) * uint64_t(lists.nearest(points[i]).d);
    if (error > best_error) entries = best_entries;
  }
};

// Weighted Lloyd passes. A free entry that draws no colour is moved onto
// the colour that costs most in the cluster with the largest error (the
// cluster splits), and the passes go on.
void lloyd_passes(std::vector<std::array<int32_t, 3>>& entries, int32_t movable_lo,
                  int32_t movable_hi, const std::vector<Point>& points) {
  LloydPasses(entries, movable_lo, movable_hi, points).run();
}

}  // namespace

void refine_palette(uint8_t* palette, int32_t first, int32_t size, int32_t free_first,
                    int32_t free_count, const ColourHistogram& colours) {
  if (colours.full() || colours.size() == 0 || size <= 0 || free_count <= 0) return;
  std::vector<Point> points;
  points.reserve(colours.size());
  colours.each([&](uint32_t rgb, uint32_t n) {
    points.push_back({{int32_t(rgb >> 16), int32_t((rgb >> 8) & 255), int32_t(rgb & 255)}, n});
  });

  std::vector<std::array<int32_t, 3>> entries{size_t(size)};
  for (int32_t k = 0; k < size; ++k)
    for (int c = 0; c < 3; ++c) entries[size_t(k)][size_t(c)] = palette[3 * (first + k) + c];
  const int32_t movable_lo = std::max(free_first - first, 0);
  const int32_t movable_hi = std::min(free_first - first + free_count, size);
  if (movable_lo >= movable_hi) return;

  if (!place_exact_colours(entries, movable_lo, movable_hi, points))
    lloyd_passes(entries, movable_lo, movable_hi, points);
  for (int32_t k = movable_lo; k < movable_hi; ++k)
    for (int c = 0; c < 3; ++c)
      palette[3 * (first + k) + c] = uint8_t(entries[size_t(k)][size_t(c)]);
}

}  // namespace media
