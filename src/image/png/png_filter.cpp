// Row filters. The loops are written per pixel size so that the compiler
// can keep a whole pixel in registers; Paeth, the costly one, predicts
// without branches.
#include "image/png/png_filter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace image {

bool wide_filters = true;

namespace {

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

#if defined(__SSE2__)
// Average and Paeth for 3- and 4-byte pixels, one pixel per step in 16-bit
// lanes: each pixel depends on the one before it, so the gain is doing a
// pixel's components at once rather than several pixels.
// A pixel's bytes in the low 16-bit lanes. Four bytes are read where the
// row has them (the lane past a 3-byte pixel is never stored): assembling
// three bytes through memory would stall on the store just made.
template <size_t B>
inline __m128i load_pixel(const uint8_t* p, bool room) {
  uint32_t v;
  if (B == 4 || room) {
    std::memcpy(&v, p, 4);
  } else {
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  }
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <size_t B>
inline void store_pixel(uint8_t* p, __m128i v) {
  const uint32_t x = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  std::memcpy(p, &x, B);
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <size_t B>
bool unfilter_wide(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t size) {
  if (filter != kFilterAverage && filter != kFilterPaeth) return false;
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  if (filter == kFilterAverage) {
    for (size_t i = 0; i + B <= size; i += B) {
      const bool room = i + 4 <= size;
      const __m128i b = load_pixel<B>(prev + i, room);
      const __m128i predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
      a = _mm_and_si128(_mm_add_epi16(load_pixel<B>(row + i, room), predicted), low_byte);
      store_pixel<B>(row + i, a);
    }
    return true;
  }
  for (size_t i = 0; i + B <= size; i += B) {
    const bool room = i + 4 <= size;
    const __m128i b = load_pixel<B>(prev + i, room);
    const __m128i p = _mm_sub_epi16(b, c);  // its size is the distance of a
    const __m128i q = _mm_sub_epi16(a, c);  // of b
    const __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
    const __m128i take_b = _mm_cmplt_epi16(pb, pa);
    const __m128i ab = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
    const __m128i take_c = _mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i predicted = _mm_or_si128(_mm_and_si128(take_c, c), _mm_andnot_si128(take_c, ab));
    a = _mm_and_si128(_mm_add_epi16(load_pixel<B>(row + i, room), predicted), low_byte);
    store_pixel<B>(row + i, a);
    c = b;
  }
  return true;
}
#endif

template <size_t B>
void unfilter_fixed(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t size) {
#if defined(__SSE2__)
  if constexpr (B == 3 || B == 4) {
    if (wide_filters && size % B == 0 && unfilter_wide<B>(filter, row, prev, size)) return;
  }
#endif
  switch (filter) {
    case kFilterSub:
      for (size_t i = B; i < size; ++i) row[i] = uint8_t(row[i] + row[i - B]);
      break;
    case kFilterUp:
      for (size_t i = 0; i < size; ++i) row[i] = uint8_t(row[i] + prev[i]);
      break;
    case kFilterAverage:
      for (size_t i = 0; i < B && i < size; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (size_t i = B; i < size; ++i)
        row[i] = uint8_t(row[i] + ((unsigned(row[i - B]) + prev[i]) >> 1));
      break;
    case kFilterPaeth: {
      for (size_t i = 0; i < B && i < size; ++i) row[i] = uint8_t(row[i] + prev[i]);
      // Keep the left and upper-left pixels in locals: each byte depends on
      // the one B bytes before it, so memory round trips would be the cost.
      uint8_t a[B], c[B];
      for (size_t k = 0; k < B && k < size; ++k) a[k] = row[k], c[k] = prev[k];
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
  if (filter == kFilterNone || size == 0) return;
  if (!previous) return unfilter_first(filter, row, size, pixel_bytes);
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

inline uint32_t magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

template <size_t B>
uint64_t filter_fixed(uint8_t filter, const uint8_t* row, const uint8_t* prev, size_t size,
                      uint8_t* out) {
  uint64_t sum = 0;
  switch (filter) {
    case kFilterNone:
      for (size_t i = 0; i < size; ++i) sum += magnitude(out[i] = row[i]);
      break;
    case kFilterSub:
      for (size_t i = 0; i < B && i < size; ++i) sum += magnitude(out[i] = row[i]);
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
