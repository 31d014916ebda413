// Row filters. The loops are written per pixel size so that the compiler
// can keep a whole pixel in registers; Paeth, the costly one, predicts
// without branches.
#include "image/png_filter.h"

#include <cstdlib>
#include <cstring>

namespace image {
namespace {

// Predicts a byte from the bytes to its left (a), above (b) and upper-left (c) by picking
// whichever lies closest to a + b - c. Ties go to a, then b. For example, with a=10, b=20 and
// c=15: pa=5, pb=5 and pc=0, so it returns c=15.
inline uint8_t paeth(int a, int b, int c) {
  const int p = b - c;  // distance of a
  const int q = a - c;  // distance of b
  const int pa = std::abs(p);
  const int pb = std::abs(q);
  const int pc = std::abs(p + q);
  const int ab = pb < pa ? b : a;
  const int best = pb < pa ? pb : pa;
  return uint8_t(pc < best ? c : ab);
}

template <size_t B>
void unfilter_fixed(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t size) {
  switch (filter) {
    case kFilterSub:
      for (size_t i = B; i < size; ++i) row[i] = uint8_t(row[i] + row[i - B]);
      break;
    case kFilterUp:
      for (size_t i = 0; i < size; ++i) row[i] = uint8_t(row[i] + prev[i]);
      break;
    case kFilterAverage:
      // The first B bytes have no left neighbour, which counts as 0, so they add only half of the
      // byte above.
      for (size_t i = 0; i < B && i < size; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      // The sum is taken as unsigned so it can pass 255 before the shift: 200 + 100 gives 300, and
      // 300 >> 1 is 150.
      for (size_t i = B; i < size; ++i)
        row[i] = uint8_t(row[i] + ((unsigned(row[i - B]) + prev[i]) >> 1));
      break;
    case kFilterPaeth: {
      // With no left or upper-left pixel (both 0), the Paeth prediction is the byte above.
      for (size_t i = 0; i < B && i < size; ++i) row[i] = uint8_t(row[i] + prev[i]);
      // Keep the left and upper-left pixels in locals: each byte depends on
      // the one B bytes before it, so memory round trips would be the cost.
      uint8_t a[B], c[B];
      for (size_t k = 0; k < B && k < size; ++k) a[k] = row[k], c[k] = prev[k];
      // Steps one whole pixel at a time. Each of its B bytes only needs the same byte of the
      // previous pixel, which is held in a[k], with c[k] as its upper-left.
      for (size_t i = B; i + B <= size; i += B) {
        for (size_t k = 0; k < B; ++k) {
          const uint8_t b = prev[i + k];
          a[k] = uint8_t(row[i + k] + paeth(a[k], b, c[k]));
          row[i + k] = a[k];
          c[k] = b;
        }
      }
      break;
    }
    default:
      break;
  }
}

// Sub and Paeth on the first row: the row above is zeros, so Up does
// nothing, Average halves the left byte and Paeth becomes Sub.
void unfilter_first(uint8_t filter, uint8_t* row, size_t size, size_t bpp) {
  // Filter None and Up need no work here.
  switch (filter) {
    case kFilterSub:
    case kFilterPaeth:
      for (size_t i = bpp; i < size; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case kFilterAverage:
      for (size_t i = bpp; i < size; ++i) row[i] = uint8_t(row[i] + (row[i - bpp] >> 1));
      break;
    default:
      break;
  }
}

}  // namespace

void unfilter_row(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size,
                  size_t pixel_bytes) {
  // Filter None leaves the row as it is, and an empty row has nothing to undo.
  if (filter == kFilterNone || size == 0) return;
  // A null previous row marks the first row of a pass, which has its own loops.
  if (!previous) return unfilter_first(filter, row, size, pixel_bytes);
  // Pixel sizes other than 1, 2, 3, 4 and 6 are handled as 8 bytes.
  switch (pixel_bytes) {
    case 1:
      return unfilter_fixed<1>(filter, row, previous, size);
    case 2:
      return unfilter_fixed<2>(filter, row, previous, size);
    case 3:
      return unfilter_fixed<3>(filter, row, previous, size);
    case 4:
      return unfilter_fixed<4>(filter, row, previous, size);
    case 6:
      return unfilter_fixed<6>(filter, row, previous, size);
    default:
      return unfilter_fixed<8>(filter, row, previous, size);
  }
}

namespace {

// Reads the filtered byte as signed and takes its size: 255 gives 1, 128 gives 128 and 3 gives 3.
inline uint32_t magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

template <size_t B>
uint64_t filter_fixed(uint8_t filter, const uint8_t* row, const uint8_t* prev, size_t size,
                      uint8_t* out) {
  // The sum of magnitudes is the cost that the writer compares across all five filters, keeping
  // the filter with the lowest sum.
  uint64_t sum = 0;
  switch (filter) {
    case kFilterNone:
      for (size_t i = 0; i < size; ++i) sum += magnitude(out[i] = row[i]);
      break;
    case kFilterSub:
      for (size_t i = 0; i < B && i < size; ++i) sum += magnitude(out[i] = row[i]);
      // Each output byte is the wrapped difference from its predictor, stored before its magnitude
      // is added to the sum.
      for (size_t i = B; i < size; ++i) sum += magnitude(out[i] = uint8_t(row[i] - row[i - B]));
      break;
    case kFilterUp:
      for (size_t i = 0; i < size; ++i) sum += magnitude(out[i] = uint8_t(row[i] - prev[i]));
      break;
    case kFilterAverage:
      for (size_t i = 0; i < B && i < size; ++i)
        sum += magnitude(out[i] = uint8_t(row[i] - (prev[i] >> 1)));
      for (size_t i = B; i < size; ++i)
        sum += magnitude(out[i] = uint8_t(row[i] - ((unsigned(row[i - B]) + prev[i]) >> 1)));
      break;
    case kFilterPaeth:
      // Here a and c count as 0, and paeth(0, b, 0) returns b, so Paeth reduces to Up on the first
      // pixel.
      for (size_t i = 0; i < B && i < size; ++i)
        sum += magnitude(out[i] = uint8_t(row[i] - prev[i]));
      for (size_t i = B; i < size; ++i)
        sum += magnitude(out[i] = uint8_t(row[i] - paeth(row[i - B], prev[i], prev[i - B])));
      break;
    default:
      break;
  }
  return sum;
}

}  // namespace

// Unlike unfilter_row, previous must point to a real row: the writer passes zeros for the first
// row of each pass. The filtered bytes go to out, which must hold size bytes.
uint64_t filter_row(uint8_t filter, const uint8_t* row, const uint8_t* previous, size_t size,
                    size_t pixel_bytes, uint8_t* out) {
  switch (pixel_bytes) {
    case 1:
      return filter_fixed<1>(filter, row, previous, size, out);
    case 2:
      return filter_fixed<2>(filter, row, previous, size, out);
    case 3:
      return filter_fixed<3>(filter, row, previous, size, out);
    case 4:
      return filter_fixed<4>(filter, row, previous, size, out);
    case 6:
      return filter_fixed<6>(filter, row, previous, size, out);
    default:
      return filter_fixed<8>(filter, row, previous, size, out);
  }
}

}  // namespace image
