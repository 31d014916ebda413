#include "dorn/transform/idct.h"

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

}  // namespace

void inverse_transform(const int16_t coefs[64], const DequantTable& table, int32_t out[64]) {
  int32_t x[64] = {};
  uint8_t column_busy = 0;  // bit c: column c has a value below its DC
  uint8_t row_busy = 0;     // bit r: row r may hold a value right of its first column
  for (int k = 0; k < 64; ++k) {
    if (coefs[k] == 0) continue;
    unsigned p = kCoefficientOrder[k];
    x[p] = mul_shift(coefs[k], table[p]);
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

void write_intra_transform(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64],
                           unsigned quantiser) {
  int32_t v[64];
  inverse_transform(coefs, intra_dequant(quantiser), v);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) dst[r * pitch + c] = uint8_t(v[r * 8 + c]);
}

void write_intra_transform_doubled(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64],
                                   unsigned quantiser) {
  int32_t v[64];
  inverse_transform(coefs, intra_dequant(quantiser), v);
  for (int r = 0; r < 8; ++r) {
    uint8_t* row = dst + 2 * r * pitch;
    for (int c = 0; c < 8; ++c) row[2 * c] = row[2 * c + 1] = uint8_t(v[r * 8 + c]);
    for (int c = 0; c < 16; ++c) row[pitch + c] = row[c];
  }
}

void add_inter_transform(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64], unsigned quantiser,
                         const uint8_t prediction[64]) {
  int32_t v[64];
  inverse_transform(coefs, inter_dequant(quantiser), v);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      dst[r * pitch + c] = uint8_t(uint32_t(prediction[r * 8 + c]) + uint32_t(v[r * 8 + c]));
}

}  // namespace dorn
