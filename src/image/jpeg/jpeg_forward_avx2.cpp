// The writer's sample stages with AVX2: the same arithmetic as the plain
// forms in jpeg_forward.cpp, so the same samples and coefficients.
#include <immintrin.h>

#include "image/jpeg/jpeg_encoder.h"
#include "util/avx2_transpose.h"

namespace image::jpeg {

namespace {

// Only these functions are built for AVX2; the writer calls them only when use_avx2 is true.
#define AVX2 __attribute__((target("avx2")))

// Byte shuffles that take plane p (0 blue, 1 green, 2 red) out of 48 bytes
// of triples: from input block b, byte i of the plane is byte 3 i + p of the
// triples when that lies in block b, else nothing (0x80).
struct Deinterleave {
  // Each mask row is 16-byte aligned because plane_of reads it with an aligned load.
  alignas(16) uint8_t mask[3][3][16];  // [plane][input block][byte]
};

// For green (plane 1), output byte 6 is triple byte 19: byte 3 of block 1. Blocks 0 and 2 get 0x80
// there, and the shuffle writes zero for that.
constexpr Deinterleave make_deinterleave() {
  Deinterleave t{};
  for (int plane = 0; plane < 3; ++plane)
    for (int block = 0; block < 3; ++block)
      for (int i = 0; i < 16; ++i) {
        const int at = 3 * i + plane;
        t.mask[plane][block][i] = uint8_t(at / 16 == block ? at % 16 : 0x80);
      }
  return t;
}

constexpr Deinterleave kDeinterleave = make_deinterleave();

// The three shuffles fill disjoint bytes, so their OR is the 16 samples of one plane from 48 bytes
// of triples (16 pixels).
AVX2 inline __m128i plane_of(const __m128i* blocks, int plane) {
  const auto* m = kDeinterleave.mask[plane];
  return _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(blocks[0], _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
          _mm_shuffle_epi8(blocks[1], _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
      _mm_shuffle_epi8(blocks[2], _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

// Packs two 16-bit weights into each 32-bit lane, so that one madd multiplies a (first, second)
// word pair by them and adds the products. A negative low weight is kept as its two's-complement
// 16 bits.
AVX2 inline __m256i pair(int32_t low, int32_t high) {
  return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(high) << 16));
}

// wr x r + wg x g + wb x b + bias, >> 14, for 16 pixels given as (r, g)
// and (b, 1) pairs; 16 bytes out.
AVX2 inline __m128i weigh(__m256i rg_lo, __m256i rg_hi, __m256i b1_lo, __m256i b1_hi, int32_t wr,
                          int32_t wg, int32_t wb, int32_t small_bias, int32_t big_bias) {
  // Pairing blue with 1 lets the small bias ride in the madd. A bias of 128 << 14 does not fit 16
  // bits, so it is added separately.
  const __m256i w_rg = pair(wr, wg), w_b1 = pair(wb, small_bias);
  const __m256i big = _mm256_set1_epi32(big_bias);
  // The unpacks work within 128-bit lanes, so lo holds pixels 0-3 and 8-11 and hi holds pixels 4-7
  // and 12-15.
  const __m256i lo = _mm256_srai_epi32(
      _mm256_add_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(rg_lo, w_rg), _mm256_madd_epi16(b1_lo, w_b1)), big),
      14);
  const __m256i hi = _mm256_srai_epi32(
      _mm256_add_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(rg_hi, w_rg), _mm256_madd_epi16(b1_hi, w_b1)), big),
      14);
  // The packs undo the lane order of the unpacks.
  const __m256i words = _mm256_packs_epi32(lo, hi);
  // Each lane now holds its eight pixels twice. Permute 0x08 takes 64-bit groups 0 and 2, giving
  // pixels 0-15 in the low half. packus clamps to 0..255.
  const __m256i bytes = _mm256_packus_epi16(words, words);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
}

template <int kShift>
AVX2 inline __m256i descale(__m256i v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << (kShift - 1))), kShift);
}

// Like the plain form's int32_t products, only the low 32 bits of each product are kept.
AVX2 inline __m256i mul(__m256i a, int32_t k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

// One 8-point forward pass over x[0..7] element-wise (the plain form's
// `transform`, eight lines at once).
template <bool kFirst>
AVX2 inline void pass(__m256i* x) {
  // The same shifts as the plain form's odd: 13 - 2 in the first pass and 13 + 2 in the second.
  constexpr int kOdd = kFirst ? 11 : 15;
  const __m256i tmp0 = _mm256_add_epi32(x[0], x[7]), tmp7 = _mm256_sub_epi32(x[0], x[7]);
  const __m256i tmp1 = _mm256_add_epi32(x[1], x[6]), tmp6 = _mm256_sub_epi32(x[1], x[6]);
  const __m256i tmp2 = _mm256_add_epi32(x[2], x[5]), tmp5 = _mm256_sub_epi32(x[2], x[5]);
  const __m256i tmp3 = _mm256_add_epi32(x[3], x[4]), tmp4 = _mm256_sub_epi32(x[3], x[4]);
  const __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3), tmp13 = _mm256_sub_epi32(tmp0, tmp3);
  const __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2), tmp12 = _mm256_sub_epi32(tmp1, tmp2);
  if (kFirst) {
    x[0] = _mm256_slli_epi32(_mm256_add_epi32(tmp10, tmp11), 2);
    x[4] = _mm256_slli_epi32(_mm256_sub_epi32(tmp10, tmp11), 2);
  } else {
    x[0] = descale<2>(_mm256_add_epi32(tmp10, tmp11));
    x[4] = descale<2>(_mm256_sub_epi32(tmp10, tmp11));
  }
  const __m256i z1 = mul(_mm256_add_epi32(tmp12, tmp13), 4433);
  x[2] = descale<kOdd>(_mm256_add_epi32(z1, mul(tmp13, 6270)));
  x[6] = descale<kOdd>(_mm256_sub_epi32(z1, mul(tmp12, 15137)));
  // The sums s46 and s57 are formed once and reused, giving the same integers as the plain form's
  // z5, a3 and a4.
  const __m256i s46 = _mm256_add_epi32(tmp4, tmp6), s57 = _mm256_add_epi32(tmp5, tmp7);
  const __m256i z5 = mul(_mm256_add_epi32(s46, s57), 9633);
  const __m256i a1 = mul(_mm256_add_epi32(tmp4, tmp7), -7373);
  const __m256i a2 = mul(_mm256_add_epi32(tmp5, tmp6), -20995);
  const __m256i a3 = _mm256_add_epi32(mul(s46, -16069), z5);
  const __m256i a4 = _mm256_add_epi32(mul(s57, -3196), z5);
  x[7] = descale<kOdd>(_mm256_add_epi32(mul(tmp4, 2446), _mm256_add_epi32(a1, a3)));
  x[5] = descale<kOdd>(_mm256_add_epi32(mul(tmp5, 16819), _mm256_add_epi32(a2, a4)));
  x[3] = descale<kOdd>(_mm256_add_epi32(mul(tmp6, 25172), _mm256_add_epi32(a2, a3)));
  x[1] = descale<kOdd>(_mm256_add_epi32(mul(tmp7, 12299), _mm256_add_epi32(a1, a4)));
}

}  // namespace

// Handles whole groups of 16 pixels, reading 48 bytes per group, and leaves any remainder to
// bgr_to_ycc_plain. The caller resumes at the returned count.
AVX2 int32_t bgr_to_ycc_avx2(const uint8_t* bgr, int32_t count, uint8_t* y, uint8_t* cb,
                             uint8_t* cr) {
  const __m256i one = _mm256_set1_epi16(1);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16, bgr += 48) {
    __m128i blocks[3];
    for (int b = 0; b < 3; ++b)
      blocks[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16 * b));
    const __m256i blue = _mm256_cvtepu8_epi16(plane_of(blocks, 0));
    const __m256i green = _mm256_cvtepu8_epi16(plane_of(blocks, 1));
    const __m256i red = _mm256_cvtepu8_epi16(plane_of(blocks, 2));
    const __m256i rg_lo = _mm256_unpacklo_epi16(red, green),
                  rg_hi = _mm256_unpackhi_epi16(red, green);
    const __m256i b1_lo = _mm256_unpacklo_epi16(blue, one),
                  b1_hi = _mm256_unpackhi_epi16(blue, one);
    // Y takes kHalf as the small bias and no offset. Cb and Cr take kHalf - 1 and 128 << 14. These
    // are exactly the plain form's sums before the shift, so the bytes match it.
    constexpr int32_t kHalf = 1 << 13, kOffset = 128 << 14;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x),
                     weigh(rg_lo, rg_hi, b1_lo, b1_hi, kYR, kYG, kYB, kHalf, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x),
                     weigh(rg_lo, rg_hi, b1_lo, b1_hi, kCbR, kCbG, kCbB, kHalf - 1, kOffset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x),
                     weigh(rg_lo, rg_hi, b1_lo, b1_hi, kCrR, kCrG, kCrB, kHalf - 1, kOffset));
  }
  return x;
}

// Loads eight bytes from each of eight rows and centres them on zero. The two transposes let each
// pass run on whole vectors.
AVX2 void fdct_quantise_avx2(const uint8_t* samples, ptrdiff_t stride, const Quantiser& q,
                             int16_t* out) {
  __m256i r[8];
  const __m256i centre = _mm256_set1_epi32(128);
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                reinterpret_cast<const __m128i*>(samples + i * stride))),
                            centre);
  // After the transpose, an element-wise pass over r[0..7] is the row transform for all eight rows
  // at once.
  util::transpose8x8_epi32(r);  // r[x]: column x, lanes = rows
  pass<true>(r);                // along the rows
  util::transpose8x8_epi32(r);  // r[row], lanes = frequency across
  pass<false>(r);               // down the columns: r[u] is coefficient row u
  const __m256i limit = _mm256_set1_epi32(1023);
  for (int u = 0; u < 8; u += 2) {
    __m256i quotients[2];
    for (int j = 0; j < 2; ++j) {
      const __m256i v = r[u + j];
      const __m256i d =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.divisor + 8 * (u + j)));
      const __m256 inverse = _mm256_loadu_ps(q.inverse + 8 * (u + j));
      // As in the plain form, the quotient is taken on |v| + d / 2, and the sign is restored at
      // the end.
      const __m256i m = _mm256_add_epi32(_mm256_abs_epi32(v), _mm256_srai_epi32(d, 1));
      // The float estimate stands in for the plain form's reciprocal. The remainder check below
      // makes the result the exact integer quotient.
      __m256i quotient = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(m), inverse));
      // The float quotient may be one off either way: correct it exactly
      // from the remainder.
      const __m256i remainder = _mm256_sub_epi32(m, _mm256_mullo_epi32(quotient, d));
      // A negative remainder means the estimate was one too big; its sign bits add -1.
      quotient = _mm256_add_epi32(quotient, _mm256_srai_epi32(remainder, 31));  // -1: too big
      // A remainder of at least d means the estimate was one too small; the all-ones mask is
      // subtracted, adding 1. For example, m = 104 and d = 8 with an estimate of 12 gives
      // remainder 8 and so 13.
      quotient = _mm256_sub_epi32(
          quotient, _mm256_cmpgt_epi32(remainder, _mm256_sub_epi32(d, _mm256_set1_epi32(1))));
      quotient = _mm256_min_epi32(quotient, limit);
      // Negates where v is negative and zeroes where v is 0. The quotient is 0 there anyway, since
      // d / 2 < d.
      quotients[j] = _mm256_sign_epi32(quotient, v);
    }
    // packs interleaves 128-bit halves of rows u and u + 1. Permute 0xD8 (groups 0, 2, 1, 3) puts
    // row u before row u + 1, in natural order.
    const __m256i words =
        _mm256_permute4x64_epi64(_mm256_packs_epi32(quotients[0], quotients[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * u), words);
  }
}

// Reads 32 bytes of each row for 16 outputs. maddubs adds each pair of neighbouring samples into a
// 16-bit word.
AVX2 int32_t halve_row_avx2(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* out) {
  const __m256i ones = _mm256_set1_epi8(1);
  // The 16-bit words alternate bias 1 and 2. Each group starts at an even x, so the parity matches
  // halve_row_plain's x & 1.
  const __m256i bias = _mm256_set1_epi32(0x00020001);  // 1 for even outputs, 2 for odd
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * x));
    const __m256i rb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * x));
    const __m256i sums = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(ra, ones), _mm256_maddubs_epi16(rb, ones)), bias);
    const __m256i means = _mm256_srli_epi16(sums, 2);
    // Sums are at most 1022, so the shift fits in 16 bits. The pack and permute 0x08 put the 16
    // means in order in the low half, as in weigh.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(means, means), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
  }
  return x;
}

// Compares against zero, packs the flags to bytes and inverts the movemask, so a set bit marks a
// non-zero coefficient.
AVX2 uint64_t nonzero_mask_avx2(const int16_t* block) {
  const __m256i zero = _mm256_setzero_si256();
  uint64_t mask = 0;
  for (int half = 0; half < 2; ++half) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * half));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * half + 16));
    // Zero flags as bytes: the pack interleaves 64-bit groups, the permute
    // restores their order.
    const __m256i bytes = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero)), 0xD8);
    // Permute 0xD8 has restored the order words 0-7, 8-15, 16-23, 24-31 of this half. Bit i
    // therefore matches coefficient 32 x half + i.
    mask |= uint64_t(~uint32_t(_mm256_movemask_epi8(bytes))) << (32 * half);
  }
  return mask;
}

}  // namespace image::jpeg
