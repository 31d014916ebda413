// The inverse DCT: the accurate integer form (13-bit constants, two extra
// bits kept between the passes), which the common decoders' integer mode
// also uses, so pictures match theirs sample for sample.
//
// The arithmetic runs in 64 bits: corrupt data may carry coefficients whose
// products overflow 32 bits, and such values must not become undefined
// behaviour; for real data the results are those of the 32-bit form.
#include <algorithm>
#include <atomic>

#include "image/jpeg/jpeg_decoder.h"

namespace image::jpeg {

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int64_t k0_298631336 = 2446;
constexpr int64_t k0_390180644 = 3196;
constexpr int64_t k0_541196100 = 4433;
constexpr int64_t k0_765366865 = 6270;
constexpr int64_t k0_899976223 = 7373;
constexpr int64_t k1_175875602 = 9633;
constexpr int64_t k1_501321110 = 12299;
constexpr int64_t k1_847759065 = 15137;
constexpr int64_t k1_961570560 = 16069;
constexpr int64_t k2_053119869 = 16819;
constexpr int64_t k2_562915447 = 20995;
constexpr int64_t k3_072711026 = 25172;

constexpr int64_t descale(int64_t x, int n) { return (x + (int64_t(1) << (n - 1))) >> n; }

inline uint8_t clamp_sample(int64_t v) { return uint8_t(std::clamp<int64_t>(v + 128, 0, 255)); }

// One 8-point transform of inputs x0..x7 (spread `step` apart) into
// out[0..7] before descaling.
struct Points {
  int64_t v[8];
};

inline Points transform(int64_t x0, int64_t x1, int64_t x2, int64_t x3, int64_t x4, int64_t x5,
                        int64_t x6, int64_t x7) {
  // Even part.
  int64_t z1 = (x2 + x6) * k0_541196100;
  const int64_t tmp2e = z1 - x6 * k1_847759065;
  const int64_t tmp3e = z1 + x2 * k0_765366865;
  const int64_t tmp0e = (x0 + x4) * (int64_t(1) << kConstBits);
  const int64_t tmp1e = (x0 - x4) * (int64_t(1) << kConstBits);
  const int64_t tmp10 = tmp0e + tmp3e, tmp13 = tmp0e - tmp3e;
  const int64_t tmp11 = tmp1e + tmp2e, tmp12 = tmp1e - tmp2e;
  // Odd part.
  int64_t tmp0 = x7, tmp1 = x5, tmp2 = x3, tmp3 = x1;
  z1 = tmp0 + tmp3;
  int64_t z2 = tmp1 + tmp2, z3 = tmp0 + tmp2, z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * k1_175875602;
  tmp0 *= k0_298631336;
  tmp1 *= k2_053119869;
  tmp2 *= k3_072711026;
  tmp3 *= k1_501321110;
  z1 *= -k0_899976223;
  z2 *= -k2_562915447;
  z3 = z3 * -k1_961570560 + z5;
  z4 = z4 * -k0_390180644 + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  return {{tmp10 + tmp3, tmp11 + tmp2, tmp12 + tmp1, tmp13 + tmp0, tmp13 - tmp0, tmp12 - tmp1,
           tmp11 - tmp2, tmp10 - tmp3}};
}

}  // namespace

void idct_block_plain(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
  int32_t workspace[64];
  // Columns.
  for (int c = 0; c < 8; ++c) {
    const int32_t* col = in + c;
    if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
      const int32_t dc = int32_t(uint32_t(col[0]) << kPass1Bits);
      for (int r = 0; r < 8; ++r) workspace[r * 8 + c] = dc;
      continue;
    }
    const Points p =
        transform(col[0], col[8], col[16], col[24], col[32], col[40], col[48], col[56]);
    for (int r = 0; r < 8; ++r)
      workspace[r * 8 + c] = int32_t(descale(p.v[r], kConstBits - kPass1Bits));
  }
  // Rows.
  for (int r = 0; r < 8; ++r) {
    const int32_t* row = workspace + r * 8;
    uint8_t* o = out + r * stride;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      const uint8_t v = clamp_sample(descale(row[0], kPass1Bits + 3));
      for (int x = 0; x < 8; ++x) o[x] = v;
      continue;
    }
    const Points p = transform(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    for (int x = 0; x < 8; ++x) o[x] = clamp_sample(descale(p.v[x], kConstBits + kPass1Bits + 3));
  }
}

namespace {
std::atomic<bool> simd_wanted{true};
// Static initialisers may run before the processor check is set up.
const bool simd_present = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
}  // namespace

bool use_avx2() { return simd_present && simd_wanted.load(std::memory_order_relaxed); }

void idct_block(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
  if (use_avx2())
    idct_block_avx2(in, out, stride);
  else
    idct_block_plain(in, out, stride);
}

void idct_dc_only(int32_t dc, uint8_t* out, ptrdiff_t stride) {
  const int64_t pass1 = int64_t(dc) * (1 << kPass1Bits);
  const uint8_t v = clamp_sample(descale(int32_t(pass1), kPass1Bits + 3));
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) out[r * stride + x] = v;
}

}  // namespace image::jpeg

namespace image {

bool jpeg_set_simd(bool enabled) {
  jpeg::simd_wanted.store(enabled, std::memory_order_relaxed);
  return jpeg::simd_present && enabled;
}

}  // namespace image
