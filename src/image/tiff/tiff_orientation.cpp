// Orientation: a picture stored mirrored, upside down or on its side is
// turned so that its visual top-left lands at the area's top-left.
#include <algorithm>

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

void copy_oriented(const ImageRecord& stored, uint32_t orientation, ImageRecord& image) {
  if (orientation < 1 || orientation > 8) orientation = 1;
  const int bits = image_bits(image);
  const int32_t sw = stored.right - stored.left + 1, sh = stored.bottom - stored.top + 1;
  const bool on_side = orientation >= 5;
  const int32_t width = on_side ? sh : sw, height = on_side ? sw : sh;
  const int32_t columns = std::min(width, image.right - image.left + 1);
  const int32_t rows = std::min(height, image.bottom - image.top + 1);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < columns; ++x) {
      // Where displayed pixel (x, y) is stored.
      int32_t sx = x, sy = y;
      switch (orientation) {
        case 2:  // mirrored left to right
          sx = sw - 1 - x;
          break;
        case 3:  // turned half round
          sx = sw - 1 - x;
          sy = sh - 1 - y;
          break;
        case 4:  // upside down
          sy = sh - 1 - y;
          break;
        case 5:  // rows stored as columns
          sx = y;
          sy = x;
          break;
        case 6:  // stored a quarter turn left: the first row is the right edge
          sx = y;
          sy = sh - 1 - x;
          break;
        case 7:
          sx = sw - 1 - y;
          sy = sh - 1 - x;
          break;
        case 8:  // stored a quarter turn right: the first row is the left edge
          sx = sw - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      put(image, bits, image.left + x, image.top + y,
          get(stored, bits, stored.left + sx, stored.top + sy));
    }
  }
}

}  // namespace image::tiff
