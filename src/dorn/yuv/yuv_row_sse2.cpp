// The row loop eight pixels at a time in SSE2 lanes: the same 8.8 terms
// summed in 32 bits and clamped by two saturating packs (to 16 bits, then
// to 0..255), which is the plain loop's clamp of the shifted sum.
#include <algorithm>

#include "dorn/yuv/yuv_blit.h"
#include "dorn/yuv/yuv_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dorn::yuv {

#if defined(__SSE2__)
namespace {

inline __m128i load4(const int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One colour channel of eight pixels: (luma + add) >> 8 clamped to bytes,
// in the low eight bytes.
inline __m128i channel(__m128i luma_lo, __m128i luma_hi, const int32_t* add) {
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(luma_lo, load4(add)), 8);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(luma_hi, load4(add + 4)), 8);
  const __m128i words = _mm_packs_epi32(lo, hi);
  return _mm_packus_epi16(words, words);
}

// fixed_term(factor, x) for eight chrominance samples x - 128: the
// factor split as 256 a + b (both 16-bit) so that one multiply-add of the
// pairs (x << 8, x) gives the exact 32-bit product; lanes 0-3 and 4-7.
struct Terms {
  __m128i low, high;
};
inline Terms fixed_terms(__m128i x, int32_t factor) {
  const int32_t a = factor / 256, b = factor - 256 * a;  // same signs as the factor
  const __m128i weights = _mm_set1_epi32(
      int32_t(uint32_t(uint16_t(int16_t(a))) | uint32_t(uint16_t(int16_t(b))) << 16));
  const __m128i shifted = _mm_slli_epi16(x, 8);  // -32768 .. 32512: exact
  const __m128i half = _mm_set1_epi32(64);
  auto finish = [&](__m128i pairs) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), half), 7);
  };
  return {finish(_mm_unpacklo_epi16(shifted, x)), finish(_mm_unpackhi_epi16(shifted, x))};
}

// Four samples' terms, each written for its two columns.
inline void put_pairs(int32_t* out, __m128i terms) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(terms, terms));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(terms, terms));
}

}  // namespace

void expand_chroma_sse2(const uint8_t* u, const uint8_t* v, uint32_t sx, uint32_t n, int32_t* r,
                        int32_t* g, int32_t* b) noexcept {
  // Whole pairs of columns from the first even source column on.
  const uint32_t lead = std::min(n, sx & 1);
  const uint32_t first = (sx + lead) >> 1;  // its chrominance sample
  const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128),
                bias = _mm_set1_epi32(128);
  uint32_t i = lead;
  for (uint32_t c = first; i + 16 <= n; i += 16, c += 8) {
    const __m128i us = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + c)), zero), centre);
    const __m128i vs = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + c)), zero), centre);
    const Terms rv = fixed_terms(vs, kFactorRV), gu = fixed_terms(us, -kFactorGU),
                gv = fixed_terms(vs, -kFactorGV), bu = fixed_terms(us, kFactorBU);
    put_pairs(r + i, _mm_add_epi32(rv.low, bias));
    put_pairs(r + i + 8, _mm_add_epi32(rv.high, bias));
    put_pairs(g + i, _mm_add_epi32(_mm_add_epi32(gu.low, gv.low), bias));
    put_pairs(g + i + 8, _mm_add_epi32(_mm_add_epi32(gu.high, gv.high), bias));
    put_pairs(b + i, _mm_add_epi32(bu.low, bias));
    put_pairs(b + i + 8, _mm_add_epi32(bu.high, bias));
  }
  // The odd first column and whatever is left, plainly.
  if (lead) expand_chroma(u, v, sx, lead, r, g, b);
  if (i < n) expand_chroma(u, v, sx + i, n - i, r + i, g + i, b + i);
}

void convert_row_sse2(uint8_t* out, const uint8_t* y, const uint8_t* alpha, const int32_t* r_add,
                      const int32_t* g_add, const int32_t* b_add, uint32_t n) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(16), high = _mm_set1_epi16(235);
  const __m128i factor = _mm_set1_epi16(int16_t(uint16_t(kFactorY)));
  const __m128i half = _mm_set1_epi32(64);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Y clamped to 16..235, less 16, times the factor as a full 32-bit
    // product of unsigned 16-bit values, rounded: fixed_term.
    __m128i luma =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + i)), zero);
    luma = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(luma, low), high), low);
    const __m128i product_low = _mm_mullo_epi16(luma, factor);
    const __m128i product_high = _mm_mulhi_epu16(luma, factor);
    const __m128i luma_lo =
        _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(product_low, product_high), half), 7);
    const __m128i luma_hi =
        _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(product_low, product_high), half), 7);
    const __m128i b = channel(luma_lo, luma_hi, b_add + i);
    const __m128i g = channel(luma_lo, luma_hi, g_add + i);
    const __m128i r = channel(luma_lo, luma_hi, r_add + i);
    const __m128i a = alpha ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + i)) : zero;
    const __m128i bg = _mm_unpacklo_epi8(b, g), ra = _mm_unpacklo_epi8(r, a);
    // Whole pixels at the address given, whatever its alignment.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(i)), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(i) + 16),
                     _mm_unpackhi_epi16(bg, ra));
  }
  if (i < n)
    convert_row(out + 4 * size_t(i), y + i, alpha ? alpha + i : nullptr, r_add + i, g_add + i,
                b_add + i, n - i);
}
#endif

void expand_chroma_fast(const uint8_t* u, const uint8_t* v, uint32_t sx, uint32_t n, int32_t* r,
                        int32_t* g, int32_t* b) noexcept {
#if defined(__SSE2__)
  expand_chroma_sse2(u, v, sx, n, r, g, b);
#else
  expand_chroma(u, v, sx, n, r, g, b);
#endif
}

void convert_row_fast(uint8_t* out, const uint8_t* y, const uint8_t* alpha, const int32_t* r_add,
                      const int32_t* g_add, const int32_t* b_add, uint32_t n) noexcept {
#if defined(__SSE2__)
  convert_row_sse2(out, y, alpha, r_add, g_add, b_add, n);
#else
  convert_row(out, y, alpha, r_add, g_add, b_add, n);
#endif
}

}  // namespace dorn::yuv
