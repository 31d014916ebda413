// YCbCr to RGB with AVX2 for rows whose chrominance covers two pixels per
// sample: sixteen pixels a step, the same fixed-point terms as the plain
// code (so the same results), clamped by saturating packs.
#include <immintrin.h>

#include <utility>

#include "image/jpeg/jpeg_decoder.h"

namespace image::jpeg {

namespace {

#define AVX2 __attribute__((target("avx2")))

// Byte shuffles that interleave three planes of 16 bytes into 48 bytes of
// triples: output block b takes, for each of its bytes, the byte of pixel
// (16 b + i) / 3 from plane (16 b + i) % 3, or nothing (0x80).
struct Interleave {
  alignas(16) uint8_t mask[3][3][16];  // [output block][plane][byte]
};

constexpr Interleave make_interleave() {
  Interleave t{};
  for (int block = 0; block < 3; ++block)
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 16; ++i) {
        const int at = 16 * block + i;
        t.mask[block][plane][i] = uint8_t(at % 3 == plane ? at / 3 : 0x80);
      }
  return t;
}

constexpr Interleave kInterleave = make_interleave();

// Eight chrominance terms (int32) as sixteen int16, each repeated for the
// two pixels its sample covers.
AVX2 inline void widen_pairs(__m256i terms, __m128i& first, __m128i& second) {
  const __m128i words =
      _mm_packs_epi32(_mm256_castsi256_si128(terms), _mm256_extracti128_si256(terms, 1));
  first = _mm_unpacklo_epi16(words, words);
  second = _mm_unpackhi_epi16(words, words);
}

}  // namespace

AVX2 int32_t ycc_row_half_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                               int32_t width, bool bgr) {
  const __m256i centre = _mm256_set1_epi32(128);
  const __m256i half = _mm256_set1_epi32(1 << 15);
  const __m256i cr_r = _mm256_set1_epi32(91881), cb_b = _mm256_set1_epi32(116130);
  const __m256i cb_g = _mm256_set1_epi32(-22554), cr_g = _mm256_set1_epi32(-46802);
  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 16 <= width; x += 16, out += 48) {
    const __m256i b8 = _mm256_sub_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2))),
        centre);
    const __m256i r8 = _mm256_sub_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2))),
        centre);
    const __m256i r_term =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r8, cr_r), half), 16);
    const __m256i b_term =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b8, cb_b), half), 16);
    const __m256i g_term = _mm256_srai_epi32(
        _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(b8, cb_g), _mm256_mullo_epi32(r8, cr_g)), half),
        16);
    __m128i r0, r1, g0, g1, b0, b1;
    widen_pairs(r_term, r0, r1);
    widen_pairs(g_term, g0, g1);
    widen_pairs(b_term, b0, b1);
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    const __m128i y0 = _mm_unpacklo_epi8(luma, zero), y1 = _mm_unpackhi_epi8(luma, zero);
    __m128i red = _mm_packus_epi16(_mm_add_epi16(y0, r0), _mm_add_epi16(y1, r1));
    const __m128i green = _mm_packus_epi16(_mm_add_epi16(y0, g0), _mm_add_epi16(y1, g1));
    __m128i blue = _mm_packus_epi16(_mm_add_epi16(y0, b0), _mm_add_epi16(y1, b1));
    if (bgr) std::swap(red, blue);
    for (int block = 0; block < 3; ++block) {
      const auto* m = kInterleave.mask[block];
      const __m128i v = _mm_or_si128(
          _mm_or_si128(
              _mm_shuffle_epi8(red, _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
              _mm_shuffle_epi8(green, _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
          _mm_shuffle_epi8(blue, _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), v);
    }
  }
  return x;
}

}  // namespace image::jpeg
