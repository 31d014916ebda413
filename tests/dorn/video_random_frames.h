// Random valid planes for the writer and the model: every block type,
// offsets inside the reference, scaled blocks where they fit, runs over
// the patterns the model knows, sparse residues within their budget.
#pragma once

#include <random>
#include <vector>

#include "dorn/video_model.h"

namespace dorn_test {

struct PlaneShape {
  int width, height;       // decoded, multiples of 8
  int pitch, buffer_rows;  // the plane's buffer
};

inline std::vector<std::vector<Block>> random_plane(std::mt19937& rng, const PlaneShape& s,
                                                    bool with_transform = true) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Keeps the moved 8x8 block inside [0, limit) and within 15: at 0 with limit 32 the range is 0
  // to 15, at 24 it is -15 to 0.
  auto offset = [&](int at, int limit) {
    int lo = std::max(-15, -at), hi = std::min(15, limit - 8 - at);
    return pick(lo, hi);
  };
  std::vector<std::vector<Block>> rows(size_t(s.height / 8));
  for (int r = 0; r < s.height / 8; ++r) {
    int y = r * 8;
    for (int x = 0; x < s.width;) {
      static const int kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
      int type = kTypes[pick(0, 11)];
      // Without transforms, types 4, 5 and 7 become fills.
      if (!with_transform && (type == 4 || type == 5 || type == 7)) type = 6;
      // Even rows need 16 buffer rows below them; odd rows only hold the lower half of a partner
      // above.
      bool scaled_fits = x + 16 <= s.width && (r % 2 == 1 || y + 16 <= s.buffer_rows);
      if (type == 1 && !scaled_fits) type = 0;
      Block b;
      int kind = type;
      if (type == 1) {
        static const int kSubs[] = {3, 5, 6, 8, 9, 0, 2, 10};
        // Index 7 (kind 10) can be drawn only when transforms are on; a kind 5 drawn without them
        // becomes a fill.
        kind = kSubs[pick(0, with_transform ? 7 : 6)];
        if (!with_transform && kind == 5) kind = 6;
      }
      b.type = kind;
      switch (kind) {
        case 2:
        case 4:
        case 7:
          b.dx = offset(x, s.pitch);
          b.dy = offset(y, s.buffer_rows);
          break;
        default:
          break;
      }
      b.colour = uint8_t(pick(0, 255));
      for (auto& v : b.raw) v = uint8_t(pick(0, 255));
      b.c0 = uint8_t(pick(0, 255)), b.c1 = uint8_t(pick(0, 255));
      for (auto& v : b.rows) v = uint8_t(pick(0, 255));
      if (kind == 3) {
        static const unsigned kPatterns[] = {0, 5, 7};
        b.run_pattern = kPatterns[pick(0, 2)];
        // Ending at 63 leaves the last position to last_colour.
        int end = pick(0, 1) ? 63 : 64;
        for (int i = 0; i < end;) {
          RunPiece run;
          run.single = pick(0, 1);
          // Capping at end - 1 - i keeps i + len + 1 at or below the end.
          run.len = uint8_t(pick(0, std::min(15, end - 1 - i)));
          // Runs stop once they reach 63: one aiming for 64 must not land there.
          if (end == 64 && i + run.len + 1 == 63)
            run.len = uint8_t(run.len < 15 ? run.len + 1 : run.len - 1);
          // A single-colour run stores one colour, any other len + 1.
          for (int j = 0; j <= (run.single ? 0 : run.len); ++j)
            run.colours.push_back(uint8_t(pick(0, 255)));
          i += run.len + 1;
          b.runs.push_back(run);
        }
        b.last_colour = uint8_t(pick(0, 255));
      }
      if (kind == 5) b.dc = pick(0, 2047), b.q = unsigned(pick(0, 15));
      if (kind == 7) b.dc = pick(-1023, 1023), b.q = unsigned(pick(0, 15));
      if (kind == 4) {
        b.budget = 127;
        // Up to 8 positions, where a repeated position overwrites; values reach ±255.
        for (int n = pick(0, 8); n > 0; --n) b.residues[size_t(pick(0, 63))] = pick(-255, 255);
      }
      if (type == 1) {
        b.sub = kind;
        b.type = 1;
        // In odd rows the drawn content is replaced by the marker for the lower half.
        if (r % 2 == 1) b = scaled_below();
      }
      rows[size_t(r)].push_back(b);
      x += type == 1 ? 16 : 8;
    }
  }
  return rows;
}

// Each slot gets a tree from 0 to 15 and 1 to 8 distinct symbols from 0 to 15 in random order.
inline void random_slots(std::mt19937& rng, PlaneOptions& o) {
  for (SlotForm& s : o.slots) {
    s.tree = unsigned(rng() % 16);
    s.first.clear();
    std::vector<uint8_t> all;
    for (int i = 0; i < 16; ++i) all.push_back(uint8_t(i));
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(1 + rng() % 8);
    s.first = all;
  }
}

}  // namespace dorn_test
