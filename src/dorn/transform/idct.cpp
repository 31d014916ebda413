#include "dorn/transform/idct.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "util/avx2_transpose.h"
#define GLINT_DORN_AVX2 1
#endif

namespace dorn {

const uint8_t kCoefficientOrder[64] = {
    0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15, 20, 21, 28, 29, 22, 23,
    30, 31, 16, 17, 24, 25, 32, 33, 40, 41, 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59,
    18, 19, 26, 27, 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

namespace {

// Products wrap like the 32-bit multiply they stand for (damaged data may
// overflow them; valid data never does), then shift arithmetically.
inline int32_t mul_shift(int32_t a, int32_t c) { return int32_t(uint32_t(a) * uint32_t(c)) >> 11; }

// One 8-point pass over x[0], x[s], ..., x[7s], in place. Every input is a
// 32-bit value shifted right by 11 or a short sum of such, so the additions
// stay far inside 32 bits.
inline void pass(int32_t* x, int s) {
  int32_t x0 = x[0], x1 = x[s], x2 = x[2 * s], x3 = x[3 * s];
  int32_t x4 = x[4 * s], x5 = x[5 * s], x6 = x[6 * s], x7 = x[7 * s];
  int32_t e0 = x0 + x4 + x2 + x6;
  int32_t e3 = x0 + x4 - x2 - x6;
  int32_t t = mul_shift(x2 - x6, 2896) - x2 - x6;
  int32_t e1 = x0 - x4 + t;
  int32_t e2 = x0 - x4 - t;
  int32_t d = x1 + x3 + x5 + x7;
  int32_t z = mul_shift((x1 - x7) + (x5 - x3), 3784);
  int32_t g = mul_shift((x1 + x7) - (x3 + x5), 2896);
  int32_t o6 = mul_shift(x3 - x5, 5352) + z - d;
  int32_t o5 = g - o6;
  int32_t o4 = mul_shift(x1 - x7, 2217) - z + o5;
  x[0] = e0 + d;
  x[7 * s] = e0 - d;
  x[s] = e1 + o6;
  x[6 * s] = e1 - o6;
  x[2 * s] = e2 + o5;
  x[5 * s] = e2 - o5;
  x[4 * s] = e3 + o4;
  x[3 * s] = e3 - o4;
}

#if defined(GLINT_DORN_AVX2)
// The same pass on eight lanes at once: x[0..7] are rows (or, transposed,
// columns) of the block; every operation is the scalar one lane by lane
// (wrapping multiplies, arithmetic shifts), so results are identical.
#define AVX2 __attribute__((target("avx2")))
AVX2 inline __m256i mul_shift8(__m256i a, int32_t c) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(c)), 11);
}

AVX2 inline void pass8(__m256i* x) {
  const __m256i x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6],
                x7 = x[7];
  const __m256i s04 = _mm256_add_epi32(x0, x4), d04 = _mm256_sub_epi32(x0, x4);
  const __m256i s26 = _mm256_add_epi32(x2, x6);
  const __m256i e0 = _mm256_add_epi32(s04, s26);
  const __m256i e3 = _mm256_sub_epi32(s04, s26);
  const __m256i t = _mm256_sub_epi32(mul_shift8(_mm256_sub_epi32(x2, x6), 2896), s26);
  const __m256i e1 = _mm256_add_epi32(d04, t);
  const __m256i e2 = _mm256_sub_epi32(d04, t);
  const __m256i d = _mm256_add_epi32(_mm256_add_epi32(x1, x3), _mm256_add_epi32(x5, x7));
  const __m256i z =
      mul_shift8(_mm256_add_epi32(_mm256_sub_epi32(x1, x7), _mm256_sub_epi32(x5, x3)), 3784);
  const __m256i g =
      mul_shift8(_mm256_sub_epi32(_mm256_add_epi32(x1, x7), _mm256_add_epi32(x3, x5)), 2896);
  const __m256i o6 =
      _mm256_sub_epi32(_mm256_add_epi32(mul_shift8(_mm256_sub_epi32(x3, x5), 5352), z), d);
  const __m256i o5 = _mm256_sub_epi32(g, o6);
  const __m256i o4 =
      _mm256_add_epi32(_mm256_sub_epi32(mul_shift8(_mm256_sub_epi32(x1, x7), 2217), z), o5);
  x[0] = _mm256_add_epi32(e0, d);
  x[7] = _mm256_sub_epi32(e0, d);
  x[1] = _mm256_add_epi32(e1, o6);
  x[6] = _mm256_sub_epi32(e1, o6);
  x[2] = _mm256_add_epi32(e2, o5);
  x[5] = _mm256_sub_epi32(e2, o5);
  x[4] = _mm256_add_epi32(e3, o4);
  x[3] = _mm256_sub_epi32(e3, o4);
}

// Both passes over the whole block. A pass over a lone first value gives
// that value everywhere, which is what the plain form writes without
// computing, so every lane's result equals the plain form's.
AVX2 void passes_avx2(const int16_t coefs[64], const DequantTable& table, int32_t out[64]) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i) {
    // Row i: eight coefficients widened to 32 bits, times their table
    // entries (wrapping, as mul_shift), shifted arithmetically.
    const __m256i c =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefs + 8 * i)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * i));
    r[i] = _mm256_srai_epi32(_mm256_mullo_epi32(c, q), 11);
  }
  pass8(r);  // the columns: lane c of row vector i is x[i][c]
  util::transpose8x8_epi32(r);
  pass8(r);  // the rows, now in lanes
  util::transpose8x8_epi32(r);
  const __m256i bias = _mm256_set1_epi32(127);
  for (int i = 0; i < 8; ++i)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i),
                        _mm256_srai_epi32(_mm256_add_epi32(r[i], bias), 8));
}

// True when every coefficient after the first is 0.
AVX2 bool only_first(const int16_t coefs[64]) {
  const __m256i* c = reinterpret_cast<const __m256i*>(coefs);
  const __m256i first_out =
      _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i any =
      _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(c), first_out),
                                      _mm256_loadu_si256(c + 1)),
                      _mm256_or_si256(_mm256_loadu_si256(c + 2), _mm256_loadu_si256(c + 3)));
  return _mm256_testz_si256(any, any) != 0;
}

const bool avx2_present = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

std::atomic<bool> vector_wanted{true};

}  // namespace

void set_vector_transform(bool enabled) { vector_wanted.store(enabled); }

void inverse_transform_positions(const int16_t coefs[64], const DequantTable& table,
                                 int32_t out[64]) {
#if defined(GLINT_DORN_AVX2)
  if (avx2_present && vector_wanted.load(std::memory_order_relaxed)) {
    if (only_first(coefs)) {
      // A lone DC: both passes carry it to every place unchanged.
      const int32_t v = (mul_shift(coefs[0], table[0]) + 127) >> 8;
      for (int i = 0; i < 64; ++i) out[i] = v;
      return;
    }
    // Every place dequantised in lanes, without branches; the passes then
    // treat a lone first value as the plain form's short cut does.
    passes_avx2(coefs, table, out);
    return;
  }
#endif
  int32_t x[64] = {};
  uint8_t column_busy = 0;  // bit c: column c has a value below its DC
  uint8_t row_busy = 0;     // bit r: row r may hold a value right of its first column
  for (unsigned p = 0; p < 64; ++p) {
    if (coefs[p] == 0) continue;
    x[p] = mul_shift(coefs[p], table[p]);
    if (x[p] == 0) continue;
    if (p >= 8) column_busy |= uint8_t(1u << (p & 7));
    if (p & 7) row_busy |= uint8_t(1u << (p >> 3));
  }
  if (column_busy == 0 && row_busy == 0) {
    // A lone DC: both passes carry it to every place unchanged.
    const int32_t v = (x[0] + 127) >> 8;
    for (int i = 0; i < 64; ++i) out[i] = v;
    return;
  }
  for (int c = 0; c < 8; ++c) {
    if (column_busy & (1u << c)) {
      pass(x + c, 8);
      if (c != 0) row_busy = 0xFF;  // values right of the first column in any row
    } else {
      for (int r = 1; r < 8; ++r) x[r * 8 + c] = x[c];  // a lone DC fills its column
      if (x[c] != 0 && c != 0) row_busy = 0xFF;
    }
  }
  for (int r = 0; r < 8; ++r) {
    int32_t* row = x + r * 8;
    if (row_busy & (1u << r)) {
      pass(row, 1);
    } else {
      for (int c = 1; c < 8; ++c) row[c] = row[0];  // the same as the pass on a lone value
    }
    for (int c = 0; c < 8; ++c) out[r * 8 + c] = (row[c] + 127) >> 8;
  }
}

void inverse_transform(const int16_t coefs[64], const DequantTable& table, int32_t out[64]) {
  int16_t at_positions[64];
  for (int k = 0; k < 64; ++k) at_positions[kCoefficientOrder[k]] = coefs[k];
  inverse_transform_positions(at_positions, table, out);
}

void write_intra_transform(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64],
                           unsigned quantiser) {
  int32_t v[64];
  inverse_transform_positions(coefs, intra_dequant(quantiser), v);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) dst[r * pitch + c] = uint8_t(v[r * 8 + c]);
}

void write_intra_transform_doubled(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64],
                                   unsigned quantiser) {
  int32_t v[64];
  inverse_transform_positions(coefs, intra_dequant(quantiser), v);
  for (int r = 0; r < 8; ++r) {
    uint8_t* row = dst + 2 * r * pitch;
    for (int c = 0; c < 8; ++c) row[2 * c] = row[2 * c + 1] = uint8_t(v[r * 8 + c]);
    for (int c = 0; c < 16; ++c) row[pitch + c] = row[c];
  }
}

void add_inter_transform(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64], unsigned quantiser,
                         const uint8_t prediction[64]) {
  int32_t v[64];
  inverse_transform_positions(coefs, inter_dequant(quantiser), v);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      dst[r * pitch + c] = uint8_t(uint32_t(prediction[r * 8 + c]) + uint32_t(v[r * 8 + c]));
}

}  // namespace dorn
