// A direct model of the blocks a test wrote: paints the pixels each block
// stands for. Transform blocks are modelled with a DC only (a flat block
// whose value is worked out here); run blocks with the patterns that have
// a closed form (0, 5 and 7).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "dorn/video_fixture.h"

namespace dorn_test {

inline int run_position(unsigned pattern_number, int i) {
  switch (pattern_number) {
    case 0: {  // down and up the columns
      int c = i / 8, r = i % 8;
      return (c % 2 ? 7 - r : r) * 8 + c;
    }
    case 5: {  // the left half in rows of four, then the right half
      int half = i / 32, j = i % 32;
      return (j / 4) * 8 + half * 4 + j % 4;
    }
    case 7: {  // along the rows, turning at each end
      int r = i / 8, c = i % 8;
      return r * 8 + (r % 2 ? 7 - c : c);
    }
    default:
      std::abort();
  }
}

inline constexpr int kCodingOrder[64] = {
    0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15, 20, 21, 28, 29, 22, 23,
    30, 31, 16, 17, 24, 25, 32, 33, 40, 41, 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59,
    18, 19, 26, 27, 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

// The flat value of a DC-only transform block: the DC entry of both tables
// is 4096 * 16 * s(q), rounded.
inline int flat_dc(int dc, unsigned q) {
  static const double kS[16] = {1, 4.0 / 3, 5.0 / 3, 2,  8.0 / 3, 3.5, 4,  5,
                                6, 8,       12,      17, 22,      28,  34, 44};
  int64_t entry = std::llround(65536.0 * kS[q]);
  int32_t x = int32_t(uint32_t(int64_t(dc) * entry)) >> 11;
  return (x + 127) >> 8;
}

using RefAt = std::function<uint8_t(int x, int y)>;

inline std::array<uint8_t, 64> block_pixels(const Block& b, int kind) {
  std::array<uint8_t, 64> px{};
  switch (kind) {
    case 6:
      px.fill(b.colour);
      break;
    case 9:
      px = b.raw;
      break;
    case 8:
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
          px[size_t(r * 8 + k)] = (b.rows[size_t(r)] >> k) & 1 ? b.c1 : b.c0;
      break;
    case 3: {
      int i = 0;
      for (const RunPiece& r : b.runs) {
        for (int j = 0; j <= r.len; ++j)
          px[size_t(run_position(b.run_pattern, i + j))] =
              r.single ? r.colours[0] : r.colours[size_t(j)];
        i += r.len + 1;
      }
      if (i == 63) px[size_t(run_position(b.run_pattern, 63))] = b.last_colour;
      break;
    }
    case 5:
      px.fill(uint8_t(flat_dc(b.dc, b.q)));
      break;
    default:
      std::abort();
  }
  return px;
}

// Paints block b at (x, y); odd_row tells a scaled block it lies under the
// area its partner above wrote.
inline void paint_block(Image& im, const Block& b, int x, int y, bool odd_row, const RefAt& ref) {
  auto pred = [&](int dx, int dy, int i, int j) { return ref(x + dx + i, y + dy + j); };
  switch (b.type) {
    case 0:
    case 2:
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
          im.at(uint32_t(x + i), uint32_t(y + j)) = pred(b.dx, b.dy, i, j);
      return;
    case 4:
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
          im.at(uint32_t(x + i), uint32_t(y + j)) = pred(b.dx, b.dy, i, j);
      for (int k = 0; k < 64; ++k) {
        int p = kCodingOrder[k];
        uint8_t& v = im.at(uint32_t(x + p % 8), uint32_t(y + p / 8));
        v = uint8_t(v + b.residues[size_t(k)]);
      }
      return;
    case 7:
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
          im.at(uint32_t(x + i), uint32_t(y + j)) =
              uint8_t(pred(b.dx, b.dy, i, j) + flat_dc(b.dc, b.q));
      return;
    case 1: {
      if (odd_row || !(b.sub == 3 || b.sub == 5 || b.sub == 6 || b.sub == 8 || b.sub == 9)) return;
      auto px = block_pixels(b, b.sub);
      for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
          im.at(uint32_t(x + i), uint32_t(y + j)) = px[size_t((j / 2) * 8 + i / 2)];
      return;
    }
    case 10:
    case 11:
      return;
    default: {
      auto px = block_pixels(b, b.type);
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) im.at(uint32_t(x + i), uint32_t(y + j)) = px[size_t(j * 8 + i)];
    }
  }
}

// Block types row by row (sub-block kinds in brackets), for failure messages.
inline std::string describe(const std::vector<std::vector<Block>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (const Block& b : row) {
      out += std::to_string(b.type);
      if (b.type == 1 && b.sub >= 0) out += "[" + std::to_string(b.sub) + "]";
      if (b.type == 2 || b.type == 4 || b.type == 7 || b.sub == 2)
        out += "(" + std::to_string(b.dx) + "," + std::to_string(b.dy) + ")";
      out += " ";
    }
    out += "| ";
  }
  return out;
}

inline void paint_plane(Image& im, const std::vector<std::vector<Block>>& rows, const RefAt& ref) {
  for (size_t r = 0; r < rows.size(); ++r) {
    int x = 0;
    for (const Block& b : rows[r]) {
      paint_block(im, b, x, int(r) * 8, r % 2 == 1, ref);
      x += b.type == 1 ? 16 : 8;
    }
  }
}

}  // namespace dorn_test
