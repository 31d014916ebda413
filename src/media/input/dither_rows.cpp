// The ordered dither of the picture chain, worked a row at a time: every
// frame of a movie passes through it, so it must not cost ten pixel reads
// per pixel. Each source row is read once into bytes (blue, green, red,
// unused per pixel); the 3 x 3 neighbourhood's highest and lowest value per
// component come from the column extremes of three such rows, in plain loops
// the compiler turns into vector code. The result is the same pixel for
// pixel as applying the rule to each pixel's nine neighbours.
#include "media/input/dither_rows.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "media/input/picture_chain.h"
#include "util/worker.h"

namespace media {
namespace {

// The dither threshold table, 8 x 8, read at position 8 x row + column.
constexpr uint8_t kDitherTable[64] = {
    0,  11, 3,  14, 1,  12, 3,  15,  //
    8,  4,  11, 7,  8,  5,  11, 7,   //
    2,  13, 1,  12, 2,  14, 2,  13,  //
    9,  6,  8,  5,  10, 6,  9,  5,   //
    0,  12, 3,  15, 0,  12, 3,  14,  //
    8,  4,  11, 7,  8,  4,  11, 7,   //
    2,  14, 1,  13, 2,  14, 1,  13,  //
    10, 6,  9,  5,  10, 6,  9,  5,
};

// Row y of the view as 4 bytes per pixel: the three components of
// read_pixel, lowest first, and a 0.
void read_row(const FrameView& in, int32_t y, uint8_t* to) {
  const uint8_t* row = in.first + ptrdiff_t(y) * in.stride;
  const int32_t w = in.width;
  if (in.bits == 32) {  // the layout already; only the fourth byte goes
    std::memcpy(to, row, size_t(w) * 4);
    for (int32_t x = 0; x < w; ++x) to[4 * x + 3] = 0;
    return;
  }
  if (in.bits == 24) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + ptrdiff_t(x) * 3;
      to[4 * x] = p[0], to[4 * x + 1] = p[1], to[4 * x + 2] = p[2], to[4 * x + 3] = 0;
    }
    return;
  }
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t v = read_pixel(in, x, y);
    to[4 * x] = uint8_t(v), to[4 * x + 1] = uint8_t(v >> 8), to[4 * x + 2] = uint8_t(v >> 16);
    to[4 * x + 3] = 0;
  }
}

void put_row(const uint8_t* pixels, int32_t w, uint8_t* out) {
  for (int32_t x = 0; x < w; ++x)
    out[3 * x] = pixels[4 * x], out[3 * x + 1] = pixels[4 * x + 1],
             out[3 * x + 2] = pixels[4 * x + 2];
}

// The table position at the start of a row's inner pixels, and after them.
int row_start_position(int p) { return (p & ~7) | ((p + 7) & 7); }
int row_end_position(int p, int32_t w) {
  return w < 3 ? p : (p & 7) | (((p & 56) - 8 * (w - 2)) & 56);
}

// Inner rows [begin, end) of the frame (0 < begin <= end < h), starting at
// table position p. Reads rows begin - 1 to end of the source, writes only
// its own output rows, so bands can run side by side.
void dither_band(const FrameView& in, uint8_t* out, int32_t begin, int32_t end, int p) {
  const int32_t w = in.width;
  const size_t bytes = size_t(w) * 4, out_row_bytes = size_t(w) * 3;
  // Three source rows in turn, and the column extremes of the current three.
  std::vector<uint8_t> ring(3 * bytes), column_high(bytes), column_low(bytes), high(bytes),
      low(bytes);
  auto slot = [&](int32_t y) { return ring.data() + size_t(y % 3) * bytes; };
  read_row(in, begin - 1, slot(begin - 1));
  read_row(in, begin, slot(begin));
  for (int32_t y = begin; y < end; ++y) {
    read_row(in, y + 1, slot(y + 1));
    const uint8_t *above = slot(y - 1), *centre = slot(y), *below = slot(y + 1);
    uint8_t* row = out + size_t(y) * out_row_bytes;
    put_row(centre, w, row);  // pixels the dither leaves stay as they are
    p = row_start_position(p);
    if (w < 3) continue;
    for (size_t i = 0; i < bytes; ++i) {
      column_high[i] = std::max(std::max(above[i], centre[i]), below[i]);
      column_low[i] = std::min(std::min(above[i], centre[i]), below[i]);
    }
    // The neighbourhood's extremes for pixels 1 to w - 2.
    for (size_t i = 4; i + 4 < bytes; ++i) {
      high[i] = std::max(std::max(column_high[i - 4], column_high[i]), column_high[i + 4]);
      low[i] = std::min(std::min(column_low[i - 4], column_low[i]), column_low[i + 4]);
    }
    // The table position steps back a row (8) per inner pixel, wrapping.
    const int column = p & 7, start_row = p & 56;
    for (int32_t x = 1; x + 1 < w; ++x) {
      const uint8_t* top = high.data() + 4 * x;
      const uint8_t* bottom = low.data() + 4 * x;
      const int spread = (top[0] - bottom[0]) + (top[1] - bottom[1]) + (top[2] - bottom[2]);
      // Some component reaches 32 exactly when their bits together do.
      const bool bright = (top[0] | top[1] | top[2]) >= 32;
      if (!bright || spread <= 4 || spread >= 16) continue;
      const int threshold = kDitherTable[column | ((start_row - 8 * x) & 56)];
      const uint8_t* c = centre + 4 * x;
      uint8_t* to = row + 3 * ptrdiff_t(x);
      for (int k = 0; k < 3; ++k)
        to[k] = uint8_t(std::min(255, (c[k] & 0xF0) + (threshold < (c[k] & 15) ? 16 : 0)));
    }
    p = row_end_position(p, w);
  }
}

// Below this many pixels a second thread costs more than it saves.
constexpr uint64_t kSplitPixels = 32768;

// The edge rows stay as they are; the inner rows in one band, or in two
// with the second run by `second_band` (which returns false when it could
// not start it).
template <class SecondBand>
void dither_in_bands(const FrameView& in, uint8_t* out, bool split, SecondBand second_band) {
  const int32_t w = in.width, h = in.height;
  if (w < 1 || h < 1) return;
  const size_t bytes = size_t(w) * 4, out_row_bytes = size_t(w) * 3;
  std::vector<uint8_t> edge(bytes);
  read_row(in, 0, edge.data());
  put_row(edge.data(), w, out);
  if (h == 1) return;
  read_row(in, h - 1, edge.data());
  put_row(edge.data(), w, out + size_t(h - 1) * out_row_bytes);
  const int first_position = 56;
  if (!split || uint64_t(w) * uint64_t(h) < kSplitPixels || h < 4) {
    dither_band(in, out, 1, h - 1, first_position);
    return;
  }
  // Two bands: the second starts where the table position would be after
  // the first, so the result is the one of a single pass.
  const int32_t middle = h / 2;
  int p = first_position;
  for (int32_t y = 1; y < middle; ++y) p = row_end_position(row_start_position(p), w);
  if (!second_band(middle, h - 1, p)) {
    dither_band(in, out, 1, h - 1, first_position);  // no thread to be had
    return;
  }
  dither_band(in, out, 1, middle, first_position);
}

}  // namespace

void dither_frame_threads(const FrameView& in, uint8_t* out, unsigned threads) {
  std::thread second;
  dither_in_bands(in, out, threads >= 2, [&](int32_t begin, int32_t end, int p) {
    try {
      second = std::thread(dither_band, std::cref(in), out, begin, end, p);
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  });
  if (second.joinable()) second.join();
}

void dither_frame_on(const FrameView& in, uint8_t* out, util::Worker* helper) {
  bool handed = false;
  dither_in_bands(in, out, helper != nullptr, [&](int32_t begin, int32_t end, int p) {
    util::worker_post(*helper, [&in, out, begin, end, p] { dither_band(in, out, begin, end, p); });
    handed = true;
    return true;
  });
  if (handed) util::worker_wait(*helper);
}

// One thread: measured on a busy two-core machine, a thread started per
// frame made conversions slower, as the frame then waits for whichever band
// the system runs last; the chain hands the second band to its long-lived
// helper instead (dither_frame_on).
void dither_frame(const FrameView& in, uint8_t* out) { dither_frame_threads(in, out, 1); }

}  // namespace media
