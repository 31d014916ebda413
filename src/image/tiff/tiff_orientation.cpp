// Orientation: a picture stored mirrored, upside down or on its side is
// turned so that its visual top-left lands at the area's top-left.
#include <vector>

#include "image/image_validate.h"
#include "image/tiff/tiff_pixels.h"

namespace image::tiff {

namespace {

uint32_t get(const ImageRecord& image, int bits, int32_t x, int32_t y) {
  const uint8_t* row = image_row(image, y);
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 8:
      return row[x];
    case 16:
      return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    default: {
      const uint8_t* p = row + 3 * size_t(x);
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
  }
}

void put(ImageRecord& image, int bits, int32_t x, int32_t y, uint32_t v) {
  uint8_t* row = image_row(image, y);
  switch (bits) {
    case 1: {
      const uint8_t m = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t(v ? row[x >> 3] | m : row[x >> 3] & ~m);
      return;
    }
    case 8:
      row[x] = uint8_t(v);
      return;
    case 16:
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      return;
    default: {
      uint8_t* p = row + 3 * size_t(x);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      return;
    }
  }
}

}  // namespace

void apply_orientation(ImageRecord& image, uint32_t orientation, int32_t w, int32_t h) {
  if (orientation < 2 || orientation > 8 || w <= 0 || h <= 0) return;
  if (orientation >= 5 && w != h) return;
  const int bits = image_bits(image);
  const int32_t x0 = image.left, y0 = image.top;
  std::vector<uint32_t> copy(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      copy[size_t(y) * size_t(w) + size_t(x)] = get(image, bits, x0 + x, y0 + y);
  const auto stored = [&](int32_t x, int32_t y) { return copy[size_t(y) * size_t(w) + size_t(x)]; };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = 0;
      switch (orientation) {
        case 2:
          v = stored(w - 1 - x, y);
          break;  // mirrored left to right
        case 3:
          v = stored(w - 1 - x, h - 1 - y);
          break;  // turned half round
        case 4:
          v = stored(x, h - 1 - y);
          break;  // upside down
        case 5:
          v = stored(y, x);
          break;  // rows stored as columns
        case 6:
          v = stored(y, w - 1 - x);
          break;  // a quarter turn left
        case 7:
          v = stored(h - 1 - y, w - 1 - x);
          break;
        default:
          v = stored(h - 1 - y, x);
          break;  // a quarter turn right
      }
      put(image, bits, x0 + x, y0 + y, v);
    }
  }
}

}  // namespace image::tiff
