// The inverse DCT with AVX2: the same arithmetic as the plain form, eight
// columns (then eight rows) at once in 32-bit lanes. For coefficients of
// real pictures the results are identical to the plain form's; for corrupt
// ones the lanes wrap instead of widening, which only changes garbage.
#include <immintrin.h>

#include "image/jpeg/jpeg_decoder.h"
#include "util/avx2_transpose.h"

namespace image::jpeg {

namespace {

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i mul(__m256i a, int32_t k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

template <int kShift>
AVX2 inline __m256i descale(__m256i v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << (kShift - 1))), kShift);
}

// One 8-point pass over the eight vectors x[0..7] (element-wise), results
// descaled by kShift bits with rounding.
template <int kShift>
AVX2 inline void pass(__m256i* x) {
  const __m256i z1 = mul(_mm256_add_epi32(x[2], x[6]), 4433);
  const __m256i tmp2e = _mm256_sub_epi32(z1, mul(x[6], 15137));
  const __m256i tmp3e = _mm256_add_epi32(z1, mul(x[2], 6270));
  const __m256i tmp0e = _mm256_slli_epi32(_mm256_add_epi32(x[0], x[4]), 13);
  const __m256i tmp1e = _mm256_slli_epi32(_mm256_sub_epi32(x[0], x[4]), 13);
  const __m256i tmp10 = _mm256_add_epi32(tmp0e, tmp3e), tmp13 = _mm256_sub_epi32(tmp0e, tmp3e);
  const __m256i tmp11 = _mm256_add_epi32(tmp1e, tmp2e), tmp12 = _mm256_sub_epi32(tmp1e, tmp2e);

  const __m256i o1 = _mm256_add_epi32(x[7], x[1]);
  const __m256i o2 = _mm256_add_epi32(x[5], x[3]);
  const __m256i o3 = _mm256_add_epi32(x[7], x[3]);
  const __m256i o4 = _mm256_add_epi32(x[5], x[1]);
  const __m256i z5 = mul(_mm256_add_epi32(o3, o4), 9633);
  const __m256i a1 = mul(o1, -7373), a2 = mul(o2, -20995);
  const __m256i a3 = _mm256_add_epi32(mul(o3, -16069), z5);
  const __m256i a4 = _mm256_add_epi32(mul(o4, -3196), z5);
  const __m256i tmp0 = _mm256_add_epi32(mul(x[7], 2446), _mm256_add_epi32(a1, a3));
  const __m256i tmp1 = _mm256_add_epi32(mul(x[5], 16819), _mm256_add_epi32(a2, a4));
  const __m256i tmp2 = _mm256_add_epi32(mul(x[3], 25172), _mm256_add_epi32(a2, a3));
  const __m256i tmp3 = _mm256_add_epi32(mul(x[1], 12299), _mm256_add_epi32(a1, a4));

  x[0] = descale<kShift>(_mm256_add_epi32(tmp10, tmp3));
  x[7] = descale<kShift>(_mm256_sub_epi32(tmp10, tmp3));
  x[1] = descale<kShift>(_mm256_add_epi32(tmp11, tmp2));
  x[6] = descale<kShift>(_mm256_sub_epi32(tmp11, tmp2));
  x[2] = descale<kShift>(_mm256_add_epi32(tmp12, tmp1));
  x[5] = descale<kShift>(_mm256_sub_epi32(tmp12, tmp1));
  x[3] = descale<kShift>(_mm256_add_epi32(tmp13, tmp0));
  x[4] = descale<kShift>(_mm256_sub_epi32(tmp13, tmp0));
}

}  // namespace

namespace {

// The two passes over rows of dequantised coefficients, and the samples
// stored clamped to 0..255.
AVX2 inline void transform_and_store(__m256i* r, uint8_t* out, ptrdiff_t stride) {
  pass<11>(r);  // columns (13 - 2 bits kept)
  util::transpose8x8_epi32(r);
  pass<18>(r);  // rows (13 + 2 + 3)
  util::transpose8x8_epi32(r);
  const __m256i centre = _mm256_set1_epi32(128);
  for (int i = 0; i < 8; i += 2) {
    // Saturating packs clamp to 0..255.
    const __m256i a = _mm256_add_epi32(r[i], centre), b = _mm256_add_epi32(r[i + 1], centre);
    const __m256i words = _mm256_packs_epi32(a, b);  // a0-3 b0-3 | a4-7 b4-7
    const __m128i lo = _mm256_castsi256_si128(words), hi = _mm256_extracti128_si256(words, 1);
    const __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 1) * stride), _mm_srli_si128(bytes, 8));
  }
}

}  // namespace

AVX2 void idct_block_avx2(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
  __m256i r[8];
  const __m256i high = _mm256_set1_epi32(kMaxDequantised),
                low = _mm256_set1_epi32(-kMaxDequantised);
  for (int i = 0; i < 8; ++i) {
    // Clamped as the plain form clamps (see idct_block).
    r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * i));
    r[i] = _mm256_max_epi32(_mm256_min_epi32(r[i], high), low);
  }
  transform_and_store(r, out, stride);
}

AVX2 void idct_stored_avx2(const int16_t* coefficients, const uint16_t* quant, uint8_t* out,
                           ptrdiff_t stride) {
  // Only a DC coefficient: one flat value, as the plain code finds it.
  const __m256i* c = reinterpret_cast<const __m256i*>(coefficients);
  const __m256i no_dc =
      _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i any = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(c), no_dc), _mm256_loadu_si256(c + 1)),
      _mm256_or_si256(_mm256_loadu_si256(c + 2), _mm256_loadu_si256(c + 3)));
  if (_mm256_testz_si256(any, any)) {
    idct_dc_only(coefficients[0] * int32_t(quant[0]), out, stride);
    return;
  }
  __m256i r[8];
  const __m256i high = _mm256_set1_epi32(kMaxDequantised),
                low = _mm256_set1_epi32(-kMaxDequantised);
  for (int i = 0; i < 8; ++i) {
    r[i] = _mm256_mullo_epi32(
        _mm256_cvtepi16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * i))),
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * i))));
    // As the plain form does (see idct_block).
    r[i] = _mm256_max_epi32(_mm256_min_epi32(r[i], high), low);
  }
  transform_and_store(r, out, stride);
}

}  // namespace image::jpeg
