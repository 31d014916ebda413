// Helpers of the still-image tests: outside tools as oracles, a PPM reader,
// a builder of BMP bytes, and pixel access to image records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "orxutil/image.h"
#include "support/pnm_picture.h"

namespace glint::test {

// Output of a shell command (stdout only); `ok` false when it failed.
inline std::string run_command(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return out;
  }
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  const int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

inline bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

#define SKIP_WITHOUT(tool)                                \
  do {                                                    \
    const std::string needed_tool = (tool);               \
    if (!::glint::test::have_tool(needed_tool))           \
      GTEST_SKIP() << needed_tool << " is not installed"; \
  } while (0)

// A decoded picture: rows top first, red, green, blue.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 3; }
};

// A binary PPM with maxval 255; an empty picture when the text is not one.
inline Rgb parse_ppm(const std::string& text) {
  const size_t magic = text.find_first_not_of(" \t\r\n");
  if (magic == std::string::npos || text.compare(magic, 2, "P6") != 0) return {};
  RgbPicture picture = parse_pnm(text);
  if (picture.maxval != 255 || picture.pixels.empty()) return {};
  return Rgb{picture.width, picture.height, std::move(picture.pixels)};
}

// netpbm's decode of a BMP, as RGB.
inline Rgb netpbm_decode(const std::string& bmp) {
  return parse_ppm(run_command("bmptopnm '" + bmp + "' 2>/dev/null | ppmtoppm 2>/dev/null"));
}

// ImageMagick's decode of any picture, as 8-bit RGB.
inline Rgb magick_decode(const std::string& file) {
  return parse_ppm(
      run_command("convert '" + file + "' -depth 8 -type TrueColor ppm:- 2>/dev/null"));
}

// The red, green, blue of image pixel (x, y) (0 = top row of the image).
inline void pixel_rgb(const ImageRecord& image, int x, int y, uint8_t* rgb) {
  const uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
  const uint8_t* bgr = nullptr;
  switch (image.header->bit_count) {
    case 1:
      bgr = image.palette + 4 * ((row[x / 8] >> (7 - x % 8)) & 1);
      break;
    case 8:
      bgr = image.palette + 4 * row[x];
      break;
    default:
      bgr = row + 3 * x;
  }
  rgb[0] = bgr[2];
  rgb[1] = bgr[1];
  rgb[2] = bgr[0];
}

// Index (1, 8 bits) of image pixel (x, y).
inline int pixel_index(const ImageRecord& image, int x, int y) {
  const uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
  if (image.header->bit_count == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  return row[x];
}

// Compares the image's area (its top-left at picture (0, 0)) with a picture;
// returns the first difference or "".
inline std::string compare_area(const ImageRecord& image, const Rgb& expected) {
  const int w = image.right - image.left + 1, h = image.bottom - image.top + 1;
  if (w != expected.width || h != expected.height)
    return "size " + std::to_string(w) + "x" + std::to_string(h) + " vs " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t got[3];
      pixel_rgb(image, image.left + x, image.top + y, got);
      const uint8_t* want = expected.at(x, y);
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
        char text[128];
        std::snprintf(text, sizeof text, "pixel (%d,%d): %d,%d,%d vs %d,%d,%d", x, y, got[0],
                      got[1], got[2], want[0], want[1], want[2]);
        return text;
      }
    }
  return "";
}

// Little-endian bytes for hand-built files.
struct Bytes {
  std::string data;
  Bytes& u8(uint32_t v) {
    data.push_back(char(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& raw(const std::string& s) {
    data += s;
    return *this;
  }
  Bytes& list(std::initializer_list<int> values) {
    for (int v : values) u8(uint32_t(v));
    return *this;
  }
};

// A BMP of a 40-byte (or longer, zero-extended) header; the caller gives
// the palette (blue, green, red, 0 entries), masks and pixel bytes.
struct BmpLayout {
  uint32_t header_size = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 8;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<uint32_t> masks;  // placed right after the 40-byte form
  std::string palette;
  std::string pixels;
};

inline std::string build_bmp(const BmpLayout& s) {
  Bytes info;
  info.u32(s.header_size).u32(uint32_t(s.width)).u32(uint32_t(s.height)).u16(1).u16(s.bits);
  info.u32(s.compression).u32(0).u32(2835).u32(2835).u32(s.colours_used).u32(0);
  for (uint32_t m : s.masks) info.u32(m);
  while (info.data.size() < s.header_size) info.u8(0);
  const uint32_t offset = uint32_t(14 + info.data.size() + s.palette.size());
  Bytes file;
  file.raw("BM").u32(uint32_t(offset + s.pixels.size())).u32(0).u32(offset);
  return file.data + info.data + s.palette + s.pixels;
}

// An image of the given size and bits whose area is the whole image.
struct Image {
  ImageRecord record{};
  Image(int32_t w, int32_t h, int32_t bits) { EXPECT_EQ(allocimage(&record, w, h, bits), 0); }
  ~Image() { freeimage(&record); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ImageRecord* operator->() { return &record; }
  ImageRecord* get() { return &record; }
};

}  // namespace glint::test
