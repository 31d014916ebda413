// Run-length BMP data (RLE8 and RLE4) into an 8-bit image. Every run,
// literal and move is clipped to the decoded columns and rows; pixels past
// the end of a row are dropped, never carried into the next. Pixels the
// data skips (moves right or down, rows ended early, the bitmap ended
// early) are index 0, as other readers show them.
#include <algorithm>
#include <cstring>

#include "image/bmp/bmp_format.h"

namespace image {

namespace {

struct RleCursor {
  const BmpTarget& target;
  int64_t stored_row = 0;  // rows in file order, 0 = first stored
  int64_t x = 0;
  uint8_t* row = nullptr;  // the destination row, null when outside the area

  explicit RleCursor(const BmpTarget& t) : target(t) {
    for (int32_t r = 0; r < target.rows; ++r) std::memset(target.row(r), 0, size_t(target.columns));
    enter_row();
  }

  void enter_row() {
    row = nullptr;
    x = 0;
    if (stored_row >= target.file_height) return;
    const int32_t r = target.file_row(stored_row);
    if (r >= 0 && r < target.rows) row = target.row(r);
  }

  // Columns [x, x + count) clipped to the decoded columns.
  int64_t visible(int64_t count) const {
    return row && x < target.columns ? std::min<int64_t>(count, target.columns - x) : 0;
  }

  void run(int count, uint8_t value, bool four_bit) {
    const int64_t n = visible(count);
    if (!four_bit) {
      if (n > 16)
        std::memset(row + x, value, size_t(n));
      else
        for (int64_t i = 0; i < n; ++i) row[x + i] = value;
    } else {
      const uint8_t pair[2] = {uint8_t(value >> 4), uint8_t(value & 15)};
      for (int64_t i = 0; i < n; ++i) row[x + i] = pair[i & 1];
    }
    x += count;
  }

  void literal(const uint8_t* bytes, int count, bool four_bit) {
    const int64_t n = visible(count);
    if (!four_bit) {
      if (n > 0) std::memcpy(row + x, bytes, size_t(n));
    } else {
      for (int64_t i = 0; i < n; ++i)
        row[x + i] = uint8_t(i & 1 ? bytes[i / 2] & 15 : bytes[i / 2] >> 4);
    }
    x += count;
  }

  // Data that stops early is a truncated file, unless the last row is full.
  int ended() const {
    const bool complete = stored_row >= target.file_height ||
                          (stored_row == target.file_height - 1 && x >= target.file_width);
    return complete ? ORX_IMAGE_OK : ORX_IMAGE_CANNOT_READ;
  }
};

}  // namespace

int decode_bmp_rle(ImageInput& input, const BmpTarget& target, bool four_bit) {
  RleCursor cursor(target);
  uint8_t literal[256];
  for (;;) {
    if (cursor.stored_row >= target.file_height) return ORX_IMAGE_OK;
    const int count = input_byte(input);
    const int value = input_byte(input);
    if (count < 0 || value < 0) return cursor.ended();
    if (count > 0) {
      cursor.run(count, uint8_t(value), four_bit);
      continue;
    }
    switch (value) {
      case 0:  // end of row
        ++cursor.stored_row;
        cursor.enter_row();
        break;
      case 1:  // end of bitmap
        return ORX_IMAGE_OK;
      case 2: {  // move right dx and down (towards later stored rows) dy
        const int dx = input_byte(input);
        const int dy = input_byte(input);
        if (dx < 0 || dy < 0) return cursor.ended();
        if (dy != 0) {
          const int64_t x = cursor.x;
          cursor.stored_row += dy;
          cursor.enter_row();
          cursor.x = x;
        }
        cursor.x += dx;
        break;
      }
      default: {  // `value` literal pixels, padded to an even byte count
        const int bytes = four_bit ? (value + 1) / 2 : value;
        const int padded = bytes + (bytes & 1);
        const size_t got = input_read(input, literal, size_t(padded));
        if (got < size_t(bytes)) {
          const int whole = four_bit ? int(got) * 2 : int(got);
          cursor.literal(literal, whole, four_bit);
          return cursor.ended();
        }
        cursor.literal(literal, value, four_bit);
        if (got < size_t(padded)) return cursor.ended();
        break;
      }
    }
  }
}

}  // namespace image
