// True-colour pictures for the palette tests: 24-bit BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/gfile_fixtures.h"

namespace media::test {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A 24-bit bottom-up BMP of width x height pixels, pixel (x, y) = at(x, y).
template <typename F>
std::string bmp24(uint32_t width, uint32_t height, F at) {
  const uint32_t row_bytes = (width * 3 + 3) & ~3u;
  std::string out = "BM";
  put_le32(out, 54 + row_bytes * height);
  put_le32(out, 0);
  put_le32(out, 54);
  put_le32(out, 40);
  put_le32(out, width);
  put_le32(out, height);
  put_le32(out, 1 | 24 << 16);
  put_le32(out, 0);
  put_le32(out, row_bytes * height);
  put_le32(out, 2835);
  put_le32(out, 2835);
  put_le32(out, 0);
  put_le32(out, 0);
  for (uint32_t y = height; y-- > 0;) {
    std::string row(row_bytes, '\0');
    for (uint32_t x = 0; x < width; ++x) {
      const Rgb c = at(x, y);
      row[3 * x] = char(c.b);
      row[3 * x + 1] = char(c.g);
      row[3 * x + 2] = char(c.r);
    }
    out += row;
  }
  return out;
}

inline Rgb entry(const uint8_t* palette, uint32_t k) {
  return Rgb{palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]};
}

// The colour an 8-bit output pixel shows.
inline Rgb shown(const GFile* g, uint32_t x, uint32_t y) {
  return entry(g->output_palette, g->output[size_t(y) * g->output_pitch + x]);
}

}  // namespace media::test
