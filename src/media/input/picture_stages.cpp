// The per-pixel adjustments and the neighbourhood filters of the picture
// chain. Each stage reads its input through the pixel reader, so any
// working depth goes in, and writes 32-bit pixels (the dither 24-bit).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "media/input/picture_chain.h"
#include "util/bytes.h"

namespace media {
namespace {

using ByteTable = std::array<uint8_t, 256>;

inline void store(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// One row of `in` as 32-bit pixels.
void read_row(const FrameView& in, int32_t y, uint8_t* out) {
  if (in.bits == 32) {
    std::memcpy(out, in.first + ptrdiff_t(y) * in.stride, size_t(in.width) * 4);
    return;
  }
  for (int32_t x = 0; x < in.width; ++x) store(out + 4 * ptrdiff_t(x), read_pixel(in, x, y));
}

// Every pixel through `change` (0xAARRGGBB in, 0xAARRGGBB out).
template <class Change>
void map_pixels(const FrameView& in, uint8_t* out, Change change) {
  const size_t row_bytes = size_t(in.width) * 4;
  for (int32_t y = 0; y < in.height; ++y) {
    uint8_t* row = out + size_t(y) * row_bytes;
    read_row(in, y, row);
    for (int32_t x = 0; x < in.width; ++x) {
      uint8_t* p = row + 4 * ptrdiff_t(x);
      store(p, change(util::le32(p)));
    }
  }
}

// The three colour bytes through a table; alpha stays.
void map_colours(const FrameView& in, uint8_t* out, const ByteTable& table) {
  const size_t row_bytes = size_t(in.width) * 4;
  for (int32_t y = 0; y < in.height; ++y) {
    uint8_t* row = out + size_t(y) * row_bytes;
    read_row(in, y, row);
    for (size_t i = 0; i < row_bytes; i += 4) {
      row[i] = table[row[i]];
      row[i + 1] = table[row[i + 1]];
      row[i + 2] = table[row[i + 2]];
    }
  }
}

uint8_t clamp_byte(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

inline uint8_t average(uint8_t a, uint8_t b) { return uint8_t((unsigned(a) + b) / 2); }

// The median of nine by the 19 exchanges of the known network (no sort).
uint8_t median9(uint8_t* v) {
  auto order = [v](int a, int b) {
    const uint8_t low = std::min(v[a], v[b]), high = std::max(v[a], v[b]);
    v[a] = low;
    v[b] = high;
  };
  order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7);
  order(1, 2), order(4, 5), order(7, 8), order(0, 3), order(5, 8), order(4, 7);
  order(3, 6), order(1, 4), order(2, 5), order(4, 7), order(4, 2), order(6, 4);
  order(4, 2);
  return v[4];
}

}  // namespace

bool gamma_needed(float gamma) { return std::fabs(double(gamma) - 1.0) > 0.0001; }

void deinterlace_frame(const FrameView& in, int mode, uint8_t* out) {
  const int32_t w = in.width, h = in.height;
  if (w < 1 || h < 1) return;
  const size_t row_bytes = size_t(w) * 4;
  const bool second_field = (mode & 7) == 2;
  const bool blend = (mode & 8) != 0;
  auto out_row = [&](int32_t y) { return out + size_t(y) * row_bytes; };
  // Even output rows: the kept field, blended with its partner when asked.
  // A frame of odd height has one kept row fewer in the second field.
  const int32_t kept = second_field ? h / 2 : (h + 1) / 2;
  for (int32_t k = 0; k < kept; ++k) {
    const int32_t source = 2 * k + (second_field ? 1 : 0);
    uint8_t* row = out_row(2 * k);
    read_row(in, source, row);
    if (!blend) continue;
    // The row of the other field that belongs with it: below in the first
    // field, above in the second. The last row of an odd first field has
    // no partner and stays as it is.
    const int32_t partner = second_field ? source - 1 : source + 1;
    if (partner >= h) continue;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t other = read_pixel(in, x, partner);
      uint8_t* p = row + 4 * ptrdiff_t(x);
      for (int b = 0; b < 4; ++b) p[b] = uint8_t((3u * p[b] + ((other >> (8 * b)) & 255)) / 4);
    }
  }
  // Odd output rows (and an even last row without a kept row) from their
  // neighbours; the last row repeats the one above it.
  for (int32_t y = 1; y < h; ++y) {
    if (y % 2 == 0 && y / 2 < kept) continue;
    uint8_t* row = out_row(y);
    const uint8_t* above = out_row(y - 1);
    if (y + 1 < h && (y + 1) / 2 < kept) {
      const uint8_t* below = out_row(y + 1);
      for (size_t i = 0; i < row_bytes; ++i) row[i] = average(above[i], below[i]);
    } else {
      std::memcpy(row, above, row_bytes);
    }
  }
}

void gamma_frame(const FrameView& in, float gamma, uint8_t* out) {
  ByteTable table;
  for (int c = 0; c < 256; ++c) {
    const double v = 255.0 * std::pow(double(c) / 255.0, double(gamma));
    // Rounded first; anything past 254 (the infinity of 0 raised to a
    // negative power included) is 255.
    table[size_t(c)] = !(v < 254.5) ? 255 : uint8_t(std::lround(v));
  }
  map_colours(in, out, table);
}

void black_level_frame(const FrameView& in, int32_t level, uint8_t* out) {
  map_pixels(in, out, [level](uint32_t v) {
    const int32_t r = int32_t((v >> 16) & 255), g = int32_t((v >> 8) & 255), b = int32_t(v & 255);
    return r <= level && g <= level && b <= level ? v & 0xFF000000u : v;
  });
}

void contrast_frame(const FrameView& in, int32_t level, uint8_t* out) {
  const int64_t s = level;
  ByteTable table;
  for (int64_t c = 0; c < 256; ++c) {
    uint8_t v = 0;
    if (c >= 255 - s)
      v = 255;
    else if (c > s)
      v = clamp_byte((c - s) * 255 / (255 - 2 * s));  // 255 - 2s > 0 here
    table[size_t(c)] = v;
  }
  map_colours(in, out, table);
}

void brightness_frame(const FrameView& in, int32_t percent, uint8_t* out) {
  ByteTable table;
  // A negative percentage gives negative products: they become 0 rather
  // than wrapping round into bright bytes.
  for (int64_t c = 0; c < 256; ++c) table[size_t(c)] = clamp_byte(c * percent / 100);
  map_colours(in, out, table);
}

void median_frame(const FrameView& in, uint8_t* out) {
  const int32_t w = in.width, h = in.height;
  if (w < 1 || h < 1) return;
  const size_t row_bytes = size_t(w) * 4;
  // The input as 32-bit rows first (the output doubles as that copy for
  // the border); the inner pixels then read from a separate copy of three
  // rows so that the output can be written in place.
  for (int32_t y = 0; y < h; ++y) read_row(in, y, out + size_t(y) * row_bytes);
  if (w < 3 || h < 3) return;
  std::vector<uint8_t> window(3 * row_bytes);
  auto slot = [&](int32_t y) { return window.data() + size_t(y % 3) * row_bytes; };
  std::memcpy(slot(0), out, row_bytes);
  std::memcpy(slot(1), out + row_bytes, row_bytes);
  for (int32_t y = 1; y + 1 < h; ++y) {
    std::memcpy(slot(y + 1), out + size_t(y + 1) * row_bytes, row_bytes);
    const uint8_t* rows[3] = {slot(y - 1), slot(y), slot(y + 1)};
    uint8_t* target = out + size_t(y) * row_bytes;
    for (int32_t x = 1; x + 1 < w; ++x) {
      for (int b = 0; b < 4; ++b) {
        uint8_t v[9];
        int n = 0;
        for (const uint8_t* r : rows)
          for (int dx = -1; dx <= 1; ++dx) v[n++] = r[4 * ptrdiff_t(x + dx) + b];
        target[4 * ptrdiff_t(x) + b] = median9(v);
      }
    }
  }
}

}  // namespace media
