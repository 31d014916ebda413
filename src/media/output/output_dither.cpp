#include "media/output/output_dither.h"

#include <cstring>
#include <vector>

#include "orxutil/ogfile.h"

namespace media::output {

namespace {

// The classic recursive 8 x 8 index matrix: every threshold level once, the
// levels of neighbouring cells as far apart as possible, so a flat grey
// becomes an even dot screen with that share of white.
constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

inline void set_white(uint8_t* row, uint32_t x) { row[x / 8] |= uint8_t(0x80u >> (x % 8)); }

// Floyd and Steinberg's weights (7, 3, 5, 1 sixteenths), in alternate
// directions row by row, so the error does not pile up towards one side.
// Errors are kept in sixteenths of a level, for rows this one and next.
void diffuse(const uint8_t* grey, uint32_t width, uint32_t height, uint8_t* top_row,
             ptrdiff_t stride) {
  std::vector<int32_t> here(size_t(width) + 2, 0), next(size_t(width) + 2, 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = top_row - ptrdiff_t(y) * stride;
    const bool forwards = y % 2 == 0;
    std::fill(next.begin(), next.end(), 0);
    for (uint32_t k = 0; k < width; ++k) {
      const uint32_t x = forwards ? k : width - 1 - k;
      const size_t i = size_t(x) + 1;  // the error rows have a cell either side
      const int32_t wanted = int32_t(grey[size_t(y) * width + x]) * 16 + here[i];
      const int32_t shown = wanted >= 128 * 16 ? 255 * 16 : 0;
      if (shown) set_white(out, x);
      const int32_t error = wanted - shown;
      const size_t ahead = forwards ? i + 1 : i - 1, behind = forwards ? i - 1 : i + 1;
      here[ahead] += error * 7 / 16;
      next[behind] += error * 3 / 16;
      next[i] += error * 5 / 16;
      next[ahead] += error / 16;
    }
    std::swap(here, next);
  }
}

}  // namespace

void to_black_and_white(const uint8_t* grey, uint32_t width, uint32_t height, uint32_t dither,
                        uint8_t* top_row, ptrdiff_t stride) {
  const size_t row_bytes = (size_t(width) + 7) / 8;
  for (uint32_t y = 0; y < height; ++y) std::memset(top_row - ptrdiff_t(y) * stride, 0, row_bytes);
  if (dither == OGFILE_DITHER_DIFFUSE) {
    diffuse(grey, width, height, top_row, stride);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = top_row - ptrdiff_t(y) * stride;
    const uint8_t* in = grey + size_t(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      // Ordered: the cell's level scaled to 0-255 (2, 6, ... 254), so
      // black stays black, white stays white and level g turns about g/255
      // of the cells white.
      const uint32_t threshold =
          dither == OGFILE_DITHER_ORDERED ? kBayer8[y % 8][x % 8] * 4u + 2u : 128u;
      if (in[x] >= threshold) set_white(out, x);
    }
  }
}

}  // namespace media::output
