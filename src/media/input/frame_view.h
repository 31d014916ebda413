// A working frame of the media input: where its first shown pixel is, how
// far apart its rows are, its depth and (for 8 bits or fewer) its palette.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

struct FrameView {
  const uint8_t* first = nullptr;  // pixel (0, 0) of the view
  ptrdiff_t stride = 0;            // bytes from one row to the next (negative: bottom-up)
  int bits = 8;                    // 1, 4, 8, 16, 24 or 32
  const uint8_t* palette = nullptr;  // 768 bytes of red, green, blue for bits <= 8
  int32_t width = 0;
  int32_t height = 0;
};

// The palette index of a pixel of a frame of 8 bits or fewer: 1-bit rows
// are packed most significant bit first, 4-bit rows hold two pixels per
// byte, the low nibble first.
inline uint32_t read_index(const FrameView& view, int32_t x, int32_t y) {
  const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
  switch (view.bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) * 4)) & 15;
    default: return row[x];
  }
}

// One pixel as 0xAARRGGBB: palette entries and 16/24-bit pixels have alpha
// 0; 32-bit pixels are the word as stored.
inline uint32_t read_pixel(const FrameView& view, int32_t x, int32_t y) {
  const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
  switch (view.bits) {
    case 32: {
      const uint8_t* p = row + 4 * ptrdiff_t(x);
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    case 24: {
      const uint8_t* p = row + 3 * ptrdiff_t(x);
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    case 16: {
      const uint8_t* p = row + 2 * ptrdiff_t(x);
      const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
      return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
    }
    default: {
      const uint8_t* e = view.palette + 3 * read_index(view, x, y);
      return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
  }
}

}  // namespace media
