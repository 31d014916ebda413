// The colour reduction of the best-palette selection: the counted colours
// are cut into boxes, each split chosen from 512 trial cuts by a weighted
// squared error, the box with the greatest gain split next.
//
// A trial puts a colour into its lower part when every limited component is
// at most the trial's threshold h. For each of the 7 sets of limited
// components that is "the largest limited component <= h", so one pass
// over a box sums the colours' moments (count, sum, sum of squares) by that
// largest component, and running sums over h give every trial's parts. The
// error of a part around its mean q is then sum n (c - q)^2 =
// S2 - 2 q S1 + q^2 N, the same integers a pass per trial would add up.
#include <algorithm>
#include <array>
#include <cstdio>

#include "media/palette/best_palette.h"

namespace media {

const uint16_t* square_table() {
  static const auto table = [] {
    std::array<uint16_t, 4096> t{};
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) t[size_t(a * 64 + b)] = uint16_t((a - b) * (a - b));
    return t;
  }();
  return table.data();
}

namespace {

constexpr int64_t kWeight[3] = {30, 58, 12};  // red, green, blue

struct Moments {
  uint64_t n = 0;
  uint64_t s1[3] = {0, 0, 0};
  uint64_t s2[3] = {0, 0, 0};
  void add(uint32_t count, const uint32_t c[3]) {
    n += count;
    for (int k = 0; k < 3; ++k) {
      s1[k] += uint64_t(count) * c[k];
      s2[k] += uint64_t(count) * c[k] * c[k];
    }
  }
  Moments minus(const Moments& o) const {
    Moments r;
    r.n = n - o.n;
    for (int k = 0; k < 3; ++k) {
      r.s1[k] = s1[k] - o.s1[k];
      r.s2[k] = s2[k] - o.s2[k];
    }
    return r;
  }
};

// The weighted mean on the 8-bit scale (at most 252 per component).
uint32_t mean_colour(const Moments& m) {
  uint32_t packed = 0;
  for (int k = 0; k < 3; ++k) packed = packed << 8 | uint32_t(int64_t(4 * m.s1[k]) / int64_t(m.n));
  return packed;
}

int64_t part_error(const Moments& m, uint32_t mean) {
  int64_t error = 0;
  for (int k = 0; k < 3; ++k) {
    const int64_t q = int64_t((mean >> (16 - 8 * k)) & 0xFF) >> 2;
    const int64_t e = int64_t(m.s2[k]) - 2 * q * int64_t(m.s1[k]) + q * q * int64_t(m.n);
    error += kWeight[k] * e;
  }
  return error;
}

void components(uint32_t index, uint32_t c[3]) {
  c[0] = index >> 12;
  c[1] = (index >> 6) & 63;
  c[2] = index & 63;
}

uint32_t expanded(uint32_t index) {
  uint32_t c[3];
  components(index, c);
  return expand6(c[0]) << 16 | expand6(c[1]) << 8 | expand6(c[2]);
}

// The largest component among those a trial mask limits (mask bit k set:
// component k, red first, is left free at 63).
uint32_t limited_max(const uint32_t c[3], uint32_t free_mask) {
  uint32_t key = 0;
  for (int k = 0; k < 3; ++k)
    if (!(free_mask >> k & 1)) key = std::max(key, c[k]);
  return key;
}

struct Box {
  uint32_t start = 0, count = 0;
  int64_t error = 0;
  uint32_t colour = 0;
  // The best split, once analysed.
  uint32_t lower_count = 0;
  uint32_t lower_colour = 0, upper_colour = 0;
  int64_t lower_error = 0, upper_error = 0;
};

void analyse(Box& box, std::vector<uint32_t>& list, std::span<const uint32_t> counts) {
  uint32_t* colours = list.data() + box.start;
  if (box.count <= 2) {
    box.lower_count = 1;
    box.lower_colour = expanded(colours[0]);
    box.upper_colour = expanded(colours[box.count == 2 ? 1 : 0]);
    box.lower_error = box.upper_error = 0;
    return;
  }
  // Moments by the largest limited component, for free masks 0 to 6 (mask
  // 7 limits nothing and never splits).
  static thread_local Moments by_key[7][64];
  for (auto& row : by_key)
    for (auto& m : row) m = Moments{};
  Moments total;
  for (uint32_t i = 0; i < box.count; ++i) {
    uint32_t c[3];
    components(colours[i], c);
    const uint32_t n = counts[colours[i]];
    total.add(n, c);
    for (uint32_t mask = 0; mask < 7; ++mask) by_key[mask][limited_max(c, mask)].add(n, c);
  }
  int64_t best = INT64_MAX;
  uint32_t best_mask = 0, best_h = 0;
  Moments best_lower, best_upper;
  for (uint32_t mask = 0; mask < 7; ++mask) {
    Moments lower;
    for (uint32_t h = 0; h < 64; ++h) {
      const Moments& m = by_key[mask][h];
      lower.n += m.n;
      for (int k = 0; k < 3; ++k) {
        lower.s1[k] += m.s1[k];
        lower.s2[k] += m.s2[k];
      }
      if (lower.n == 0 || lower.n == total.n) continue;
      const Moments upper = total.minus(lower);
      const int64_t sum =
          part_error(lower, mean_colour(lower)) + part_error(upper, mean_colour(upper));
      if (sum < best) {
        best = sum;
        best_mask = mask;
        best_h = h;
        best_lower = lower;
        best_upper = upper;
      }
    }
  }
  box.lower_colour = mean_colour(best_lower);
  box.upper_colour = mean_colour(best_upper);
  box.lower_error = part_error(best_lower, box.lower_colour);
  box.upper_error = part_error(best_upper, box.upper_colour);
  // The lower part moves to the front of the box's stretch.
  int64_t front = 0, back = int64_t(box.count) - 1;
  while (front <= back) {
    uint32_t c[3];
    components(colours[front], c);
    if (limited_max(c, best_mask) <= best_h) {
      ++front;
    } else {
      std::swap(colours[front], colours[back]);
      --back;
    }
  }
  box.lower_count = uint32_t(front);
}

}  // namespace

std::vector<uint32_t> reduce_colours(std::span<const uint32_t> counts, int32_t free_entries,
                                     GFileStatusCallback status) {
  std::vector<uint32_t> list;
  for (uint32_t i = 0; i < counts.size(); ++i)
    if (counts[i]) list.push_back(i);
  if (list.empty() || free_entries <= 0) return {};
  const uint32_t M = uint32_t(free_entries);
  std::vector<Box> boxes(std::max<uint32_t>(M, 256));
  boxes[0].start = 0;
  boxes[0].count = uint32_t(list.size());
  {
    Moments all;
    for (uint32_t index : list) {
      uint32_t c[3];
      components(index, c);
      all.add(counts[index], c);
    }
    boxes[0].colour = mean_colour(all);
  }
  uint32_t made = 1;
  if (M > 1 && list.size() > 1) {
    for (uint32_t s = 0;; ++s) {
      if (status) {
        char text[64];
        std::snprintf(text, sizeof text, "Reducing the number of colors (%i%%)...",
                      int(100 * s / M + 1));
        if (status(text, s == 0 ? GFILE_STATUS_FIRST_PROGRESS : GFILE_STATUS_PROGRESS)) break;
      }
      analyse(boxes[s], list, counts);
      uint32_t o = 0;
      if (s > 0) {
        int64_t best_gain = INT64_MIN;
        for (uint32_t b = 0; b <= s; ++b) {
          const int64_t gain = boxes[b].error - boxes[b].lower_error - boxes[b].upper_error;
          if (gain > best_gain) {
            best_gain = gain;
            o = b;
          }
        }
        // A box of one colour has nothing to give.
        if (best_gain == 0 || boxes[o].count < 2) break;
      }
      Box& old = boxes[o];
      Box& added = boxes[s + 1];
      added.start = old.start + old.lower_count;
      added.count = old.count - old.lower_count;
      added.colour = old.upper_colour;
      added.error = old.upper_error;
      old.count = old.lower_count;
      old.colour = old.lower_colour;
      old.error = old.lower_error;
      made = s + 2;
      if (made == M) break;
      analyse(old, list, counts);
    }
  }
  std::vector<uint32_t> result(made);
  for (uint32_t b = 0; b < made; ++b) result[b] = boxes[b].colour;
  return result;
}

}  // namespace media
