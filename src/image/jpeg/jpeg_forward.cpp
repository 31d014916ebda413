// The writer's sample stages in plain code: colour conversion, and the
// accurate integer forward DCT (output scaled up by 8) with quantisation.
#include <algorithm>

#include "image/jpeg/jpeg_encoder.h"

namespace image::jpeg {

// The divisor is the entry times 8 because the transform's outputs are scaled up by 8. Entries
// must be non-zero, and jpeg_scaled_table never gives less than 1. An entry of 16 gives divisor
// 128, reciprocal exactly 2^25 and inverse 1/128.
void make_quantiser(const uint16_t table[64], Quantiser& q) {
  for (int k = 0; k < 64; ++k) {
    const int32_t d = int32_t(table[k]) * 8;
    q.divisor[k] = d;
    // Adding d - 1 before dividing rounds 2^32 / d up, so a product with it is never below the
    // true quotient.
    q.reciprocal[k] = ((uint64_t(1) << 32) + uint64_t(d) - 1) / uint64_t(d);
    q.inverse[k] = 1.0f / float(d);
  }
}

// The luminance weights sum to 16384 and each chrominance row sums to 0, so no result needs
// clamping: white gives Y = (255 x 16384 + 8192) >> 14 = 255 and Cb = Cr = 128.
void bgr_to_ycc_plain(const uint8_t* bgr, int32_t count, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  constexpr int32_t kHalf = 1 << 13, kOffset = 128 << 14;
  for (int32_t x = 0; x < count; ++x, bgr += 3) {
    const int32_t b = bgr[0], g = bgr[1], r = bgr[2];
    y[x] = uint8_t((kYR * r + kYG * g + kYB * b + kHalf) >> 14);
    // Chrominance adds kHalf - 1, so an exact half rounds down where luminance rounds it up.
    cb[x] = uint8_t((kCbR * r + kCbG * g + kCbB * b + kOffset + kHalf - 1) >> 14);
    cr[x] = uint8_t((kCrR * r + kCrG * g + kCrB * b + kOffset + kHalf - 1) >> 14);
  }
}

namespace {

// Multipliers are 13-bit fixed point (4433 is 0.541196 x 8192), and the first pass keeps
// kPass1Bits extra bits.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int32_t descale(int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

// One 8-point transform along `step` (1: a row, 8: a column). The first
// pass keeps two extra bits; the second removes them.
template <bool kFirst>
inline void transform(int32_t* p, int step) {
  // Odd outputs shift out the 13 constant bits less the 2 kept (11) in the first pass, and plus
  // them (15) in the second. Even outputs have no multiplier, so they shift by 0 and then 2.
  constexpr int even = kFirst ? 0 : kPass1Bits;
  constexpr int odd = kFirst ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
  const int32_t tmp0 = p[0] + p[7 * step], tmp7 = p[0] - p[7 * step];
  const int32_t tmp1 = p[step] + p[6 * step], tmp6 = p[step] - p[6 * step];
  const int32_t tmp2 = p[2 * step] + p[5 * step], tmp5 = p[2 * step] - p[5 * step];
  const int32_t tmp3 = p[3 * step] + p[4 * step], tmp4 = p[3 * step] - p[4 * step];
  const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  // descale cannot shift by 0, so the first pass scales even outputs by 4 through multiplication.
  if (kFirst) {
    p[0] = (tmp10 + tmp11) * (1 << kPass1Bits);
    p[4 * step] = (tmp10 - tmp11) * (1 << kPass1Bits);
  } else {
    p[0] = descale(tmp10 + tmp11, even);
    p[4 * step] = descale(tmp10 - tmp11, even);
  }
  const int32_t z1 = (tmp12 + tmp13) * 4433;              // 0.541196100
  p[2 * step] = descale(z1 + tmp13 * 6270, odd);          // 0.765366865
  p[6 * step] = descale(z1 - tmp12 * 15137, odd);         // 1.847759065
  const int32_t z5 = (tmp4 + tmp6 + tmp5 + tmp7) * 9633;  // 1.175875602
  const int32_t a1 = (tmp4 + tmp7) * -7373;               // 0.899976223
  const int32_t a2 = (tmp5 + tmp6) * -20995;              // 2.562915447
  const int32_t a3 = (tmp4 + tmp6) * -16069 + z5;         // 1.961570560
  const int32_t a4 = (tmp5 + tmp7) * -3196 + z5;          // 0.390180644
  p[7 * step] = descale(tmp4 * 2446 + a1 + a3, odd);      // 0.298631336
  p[5 * step] = descale(tmp5 * 16819 + a2 + a4, odd);     // 2.053119869
  p[3 * step] = descale(tmp6 * 25172 + a2 + a3, odd);     // 3.072711026
  p[1 * step] = descale(tmp7 * 12299 + a1 + a4, odd);     // 1.501321110
}

}  // namespace

void fdct_quantise_plain(const uint8_t* samples, ptrdiff_t stride, const Quantiser& q,
                         int16_t* out) {
  int32_t d[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) d[y * 8 + x] = int32_t(samples[y * stride + x]) - 128;
  // Both passes work in place in d, so d[8 u + v] ends as coefficient (u, v) in natural order.
  for (int row = 0; row < 8; ++row) transform<true>(d + row * 8, 1);
  for (int column = 0; column < 8; ++column) transform<false>(d + column, 8);
  for (int k = 0; k < 64; ++k) {
    const int32_t v = d[k];
    // Quantising the magnitude and restoring the sign rounds halves away from zero: with divisor
    // 8, v = 100 gives m = 104 and 13, and v = -100 gives -13.
    const uint32_t m = uint32_t(v < 0 ? -v : v) + uint32_t(q.divisor[k] >> 1);
    int32_t quotient = int32_t((uint64_t(m) * q.reciprocal[k]) >> 32);
    if (int64_t(quotient) * q.divisor[k] > int64_t(m)) --quotient;  // the reciprocal rounds up
    quotient = std::min(quotient, 1023);
    out[k] = int16_t(v < 0 ? -quotient : quotient);
  }
}

// The bias is 1 for even x and 2 for odd x, so a sum of 6 gives 1 and then 2.
void halve_row_plain(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* out) {
  for (int32_t x = 0; x < count; ++x)
    out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 1 + (x & 1)) >> 2);
}

uint64_t nonzero_mask_plain(const int16_t* block) {
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= uint64_t(block[k] != 0) << k;
  return mask;
}

}  // namespace image::jpeg
