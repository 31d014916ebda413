// Source pictures for the BMP tests, written as binary PPM files that the
// outside tools turn into BMP variants.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace glint::test {

enum class Picture {
  kTwoColours,  // red and blue
  kSixteen,     // 16 colours
  kTwoHundred,  // 200 colours
  kRich,        // many colours
};

// The colour of pixel (x, y) of a picture.
inline void picture_colour(Picture p, int x, int y, uint8_t* rgb) {
  int i = 0;
  switch (p) {
    case Picture::kTwoColours:
      i = (x / 3 + y) % 2;
      rgb[0] = i ? 200 : 10;
      rgb[1] = 30;
      rgb[2] = i ? 40 : 220;
      return;
    case Picture::kSixteen:
      i = (x + 3 * y) % 16;
      break;
    case Picture::kTwoHundred:
      i = (3 * x + 5 * y + x * y) % 200;
      break;
    case Picture::kRich:
      rgb[0] = uint8_t(x * 7);
      rgb[1] = uint8_t(y * 11 + x);
      rgb[2] = uint8_t(x * y);
      return;
  }
  rgb[0] = uint8_t(i * 37);
  rgb[1] = uint8_t(i * 91 + 5);
  rgb[2] = uint8_t(i * 13 + 100);
}

inline std::string picture_ppm(Picture p, int width, int height) {
  std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3];
      picture_colour(p, x, y, rgb);
      out.append(reinterpret_cast<const char*>(rgb), 3);
    }
  return out;
}

}  // namespace glint::test
