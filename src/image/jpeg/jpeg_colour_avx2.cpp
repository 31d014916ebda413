// YCbCr to RGB with AVX2 for rows whose chrominance covers one or two
// pixels per sample: sixteen pixels a step, the same fixed-point terms as
// the plain code (so the same results), clamped by saturating packs.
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

// The chrominance terms of eight pixels (int32 lanes): red, green and
// blue offsets from the luminance, rounded as the plain tables round.
struct Terms {
  __m256i red, green, blue;
};

AVX2 inline Terms chroma_terms(__m128i cb8, __m128i cr8) {
  const __m256i centre = _mm256_set1_epi32(128);
  const __m256i half = _mm256_set1_epi32(1 << 15);
  const __m256i b = _mm256_sub_epi32(_mm256_cvtepu8_epi32(cb8), centre);
  const __m256i r = _mm256_sub_epi32(_mm256_cvtepu8_epi32(cr8), centre);
  const __m256i cr_r = _mm256_set1_epi32(91881), cb_b = _mm256_set1_epi32(116130);
  const __m256i cb_g = _mm256_set1_epi32(-22554), cr_g = _mm256_set1_epi32(-46802);
  return {
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, cr_r), half), 16),
      _mm256_srai_epi32(
          _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, cb_g), _mm256_mullo_epi32(r, cr_g)),
                           half),
          16),
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, cb_b), half), 16)};
}

// Eight int32 terms as eight int16.
AVX2 inline __m128i narrow(__m256i terms) {
  return _mm_packs_epi32(_mm256_castsi256_si128(terms), _mm256_extracti128_si256(terms, 1));
}

// Sixteen pixels: luminance plus the terms (int16, pixels 0-7 and 8-15),
// clamped by saturating packs and stored as 48 bytes of triples.
AVX2 inline void store_pixels(const uint8_t* y, const __m128i (&red)[2], const __m128i (&green)[2],
                              const __m128i (&blue)[2], uint8_t* out, bool bgr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i y0 = _mm_unpacklo_epi8(luma, zero), y1 = _mm_unpackhi_epi8(luma, zero);
  __m128i r = _mm_packus_epi16(_mm_add_epi16(y0, red[0]), _mm_add_epi16(y1, red[1]));
  const __m128i g = _mm_packus_epi16(_mm_add_epi16(y0, green[0]), _mm_add_epi16(y1, green[1]));
  __m128i b = _mm_packus_epi16(_mm_add_epi16(y0, blue[0]), _mm_add_epi16(y1, blue[1]));
  if (bgr) std::swap(r, b);
  for (int block = 0; block < 3; ++block) {
    const auto* m = kInterleave.mask[block];
    const __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
                     _mm_shuffle_epi8(g, _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
        _mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), v);
  }
}

}  // namespace

AVX2 int32_t ycc_row_half_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                               int32_t width, bool bgr) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16, out += 48) {
    const Terms t =
        chroma_terms(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)));
    __m128i red[2], green[2], blue[2];
    widen_pairs(t.red, red[0], red[1]);
    widen_pairs(t.green, green[0], green[1]);
    widen_pairs(t.blue, blue[0], blue[1]);
    store_pixels(y + x, red, green, blue, out, bgr);
  }
  return x;
}

AVX2 int32_t ycc_row_full_avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                               int32_t width, bool bgr) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16, out += 48) {
    const __m128i blue16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
    const __m128i red16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
    const Terms low = chroma_terms(blue16, red16);
    const Terms high = chroma_terms(_mm_srli_si128(blue16, 8), _mm_srli_si128(red16, 8));
    const __m128i red[2] = {narrow(low.red), narrow(high.red)};
    const __m128i green[2] = {narrow(low.green), narrow(high.green)};
    const __m128i blue[2] = {narrow(low.blue), narrow(high.blue)};
    store_pixels(y + x, red, green, blue, out, bgr);
  }
  return x;
}

}  // namespace image::jpeg
