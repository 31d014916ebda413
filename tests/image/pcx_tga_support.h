// Helpers of the PCX and TGA tests: running the oracle tools, reading our
// images as RGB, building little-endian bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orxutil/image.h"
#include "support/pnm_picture.h"

namespace pcxtga_test {

inline bool have_tool(const char* tool) {
  const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a shell command; true when it exits with 0.
inline bool run(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

inline std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The picture, its netpbm forms and the random pictures are the shared ones.
using Rgb = glint::test::RgbPicture;
using glint::test::parse_pnm;
using glint::test::ppm;
using glint::test::random_picture;

// The area of an image as RGB, through its palette when it has one.
inline Rgb image_rgb(const ImageRecord& image) {
  Rgb rgb;
  rgb.width = image.right - image.left + 1;
  rgb.height = image.bottom - image.top + 1;
  const int bits = image.header->bit_count;
  for (int y = image.top; y <= image.bottom; ++y) {
    const uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
    for (int x = image.left; x <= image.right; ++x) {
      if (bits == 24) {
        rgb.pixels.insert(rgb.pixels.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        continue;
      }
      const unsigned index = bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
      const uint8_t* e = image.palette + 4 * index;
      rgb.pixels.insert(rgb.pixels.end(), {e[2], e[1], e[0]});
    }
  }
  return rgb;
}

// Little-endian byte building for hand-made files.
struct Bytes {
  std::string s;
  Bytes& u8(unsigned v) {
    s.push_back(char(v));
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& raw(std::initializer_list<unsigned> values) {
    for (unsigned v : values) u8(v);
    return *this;
  }
  Bytes& fill(size_t n, unsigned v = 0) {
    s.append(n, char(v));
    return *this;
  }
};

// An image record freed when the test ends.
struct Image {
  ImageRecord record{};
  Image() = default;
  Image(int w, int h, int bits) { EXPECT_EQ(allocimage(&record, w, h, bits), 0); }
  ~Image() { freeimage(&record); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ImageRecord* operator->() { return &record; }
  ImageRecord* get() { return &record; }
};

}  // namespace pcxtga_test
