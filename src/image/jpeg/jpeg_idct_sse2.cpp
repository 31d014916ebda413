// The inverse DCT with SSE2 (every x86-64 has it): the accurate integer
// form in 16-bit lanes, each multiplication pair a multiply-add into 32
// bits. The terms are regrouped (x2 and x6 together, x7 with x1, x3 with
// x5) so that every sum is one multiply-add of two samples; the 32-bit
// results are the plain form's, which wraps the same way. Between the passes
// the plain form keeps 32 bits: when a block's first pass does not fit 16
// (only damaged data gets there) this form declines and the caller uses
// another.
#include <emmintrin.h>

#include "image/jpeg/jpeg_decoder.h"

namespace image::jpeg {

namespace {

// Columns 0-3 and 4-7 of one output row, 32 bits each.
struct Wide {
  __m128i lo, hi;
};

inline Wide operator+(Wide a, Wide b) {
  return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}
inline Wide operator-(Wide a, Wide b) {
  return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}

// Two sample vectors interleaved for multiply-adds.
struct Pairs {
  __m128i lo, hi;
};

inline Pairs interleave(__m128i a, __m128i b) {
  return {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
}

// a * ka + b * kb in 32 bits, per lane.
inline Wide madd(const Pairs& p, int16_t ka, int16_t kb) {
  const __m128i k = _mm_setr_epi16(ka, kb, ka, kb, ka, kb, ka, kb);
  return {_mm_madd_epi16(p.lo, k), _mm_madd_epi16(p.hi, k)};
}

template <int kShift>
inline Wide descale(Wide v) {
  const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
  return {_mm_srai_epi32(_mm_add_epi32(v.lo, round), kShift),
          _mm_srai_epi32(_mm_add_epi32(v.hi, round), kShift)};
}

// One 8-point pass, element-wise over the vectors x[0..7]; the outputs
// descaled by kShift bits, 32 bits wide.
template <int kShift>
inline void pass(const __m128i* x, Wide* out) {
  const Pairs p04 = interleave(x[0], x[4]), p26 = interleave(x[2], x[6]);
  const Wide tmp0e = madd(p04, 8192, 8192), tmp1e = madd(p04, 8192, -8192);
  const Wide tmp3e = madd(p26, 10703, 4433), tmp2e = madd(p26, 4433, -10704);
  const Wide tmp10 = tmp0e + tmp3e, tmp13 = tmp0e - tmp3e;
  const Wide tmp11 = tmp1e + tmp2e, tmp12 = tmp1e - tmp2e;

  const Pairs p71 = interleave(x[7], x[1]), p35 = interleave(x[3], x[5]);
  const Wide tmp0 = madd(p71, -11363, 2260) + madd(p35, -6436, 9633);
  const Wide tmp1 = madd(p71, 9633, 6437) + madd(p35, -11362, 2261);
  const Wide tmp2 = madd(p71, -6436, 9633) + madd(p35, -2259, -11362);
  const Wide tmp3 = madd(p71, 2260, 11363) + madd(p35, 9633, 6437);

  out[0] = descale<kShift>(tmp10 + tmp3);
  out[7] = descale<kShift>(tmp10 - tmp3);
  out[1] = descale<kShift>(tmp11 + tmp2);
  out[6] = descale<kShift>(tmp11 - tmp2);
  out[2] = descale<kShift>(tmp12 + tmp1);
  out[5] = descale<kShift>(tmp12 - tmp1);
  out[3] = descale<kShift>(tmp13 + tmp0);
  out[4] = descale<kShift>(tmp13 - tmp0);
}

// Rows of eight 16-bit values into columns.
inline void transpose(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

bool idct_block_sse2(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
  // Coefficients clamped as the plain form clamps them (see idct_block):
  // saturated to 16 bits first, which clamps to the same values.
  const __m128i high = _mm_set1_epi16(kMaxDequantised), low = _mm_set1_epi16(-kMaxDequantised);
  __m128i x[8];
  for (int i = 0; i < 8; ++i) {
    const auto* row = reinterpret_cast<const __m128i*>(in + 8 * i);
    const __m128i v = _mm_packs_epi32(_mm_loadu_si128(row), _mm_loadu_si128(row + 1));
    x[i] = _mm_max_epi16(_mm_min_epi16(v, high), low);
  }
  Wide w[8];
  pass<11>(x, w);  // columns (13 - 2 bits kept)
  // The first pass must fit 16 bits: v + 32768 below 65536 for every lane.
  const __m128i bias = _mm_set1_epi32(32768);
  __m128i outside = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) {
    outside = _mm_or_si128(outside, _mm_add_epi32(w[i].lo, bias));
    outside = _mm_or_si128(outside, _mm_add_epi32(w[i].hi, bias));
    x[i] = _mm_packs_epi32(w[i].lo, w[i].hi);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi32(outside, 16), _mm_setzero_si128())) !=
      0xFFFF)
    return false;
  transpose(x);
  pass<18>(x, w);  // rows (13 + 2 + 3)
  // Saturating steps clamp as the plain form does: to 16 bits, + 128, to
  // 0..255.
  const __m128i centre = _mm_set1_epi16(128);
  for (int i = 0; i < 8; ++i) x[i] = _mm_adds_epi16(_mm_packs_epi32(w[i].lo, w[i].hi), centre);
  transpose(x);
  for (int i = 0; i < 8; i += 2) {
    const __m128i bytes = _mm_packus_epi16(x[i], x[i + 1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 1) * stride), _mm_srli_si128(bytes, 8));
  }
  return true;
}

}  // namespace image::jpeg
