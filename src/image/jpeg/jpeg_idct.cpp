// The inverse DCT: the accurate integer form (13-bit constants, two extra
// bits kept between the passes), which the common decoders' integer mode
// also uses, so pictures match theirs sample for sample.
//
// The arithmetic is 32-bit and wraps (unsigned): corrupt data may carry
// coefficients whose products overflow, and those must not become undefined
// behaviour. Real data never overflows, and the AVX2 form wraps the same.
#include <algorithm>
#include <atomic>

#include "image/jpeg/jpeg_decoder.h"

namespace image::jpeg {

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr uint32_t k0_298631336 = 2446;
constexpr uint32_t k0_390180644 = 3196;
constexpr uint32_t k0_541196100 = 4433;
constexpr uint32_t k0_765366865 = 6270;
constexpr uint32_t k0_899976223 = 7373;
constexpr uint32_t k1_175875602 = 9633;
constexpr uint32_t k1_501321110 = 12299;
constexpr uint32_t k1_847759065 = 15137;
constexpr uint32_t k1_961570560 = 16069;
constexpr uint32_t k2_053119869 = 16819;
constexpr uint32_t k2_562915447 = 20995;
constexpr uint32_t k3_072711026 = 25172;

// Rounding right shift of a wrapped value, read as signed.
constexpr int32_t descale(uint32_t x, int n) { return int32_t(x + (1u << (n - 1))) >> n; }

inline uint8_t clamp_sample(int32_t v) { return uint8_t(std::clamp(v + 128, 0, 255)); }

// One 8-point transform of inputs x0..x7 into its eight outputs before
// descaling, in wrapping 32-bit arithmetic.
struct Points {
  uint32_t v[8];
};

inline Points transform(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4,
                        uint32_t x5, uint32_t x6, uint32_t x7) {
  // Even part.
  const uint32_t z1 = (x2 + x6) * k0_541196100;
  const uint32_t tmp2e = z1 - x6 * k1_847759065;
  const uint32_t tmp3e = z1 + x2 * k0_765366865;
  const uint32_t tmp0e = (x0 + x4) << kConstBits;
  const uint32_t tmp1e = (x0 - x4) << kConstBits;
  const uint32_t tmp10 = tmp0e + tmp3e, tmp13 = tmp0e - tmp3e;
  const uint32_t tmp11 = tmp1e + tmp2e, tmp12 = tmp1e - tmp2e;
  // Odd part.
  const uint32_t z5 = (x7 + x3 + x5 + x1) * k1_175875602;
  const uint32_t a1 = (x7 + x1) * (0u - k0_899976223);
  const uint32_t a2 = (x5 + x3) * (0u - k2_562915447);
  const uint32_t a3 = (x7 + x3) * (0u - k1_961570560) + z5;
  const uint32_t a4 = (x5 + x1) * (0u - k0_390180644) + z5;
  const uint32_t tmp0 = x7 * k0_298631336 + a1 + a3;
  const uint32_t tmp1 = x5 * k2_053119869 + a2 + a4;
  const uint32_t tmp2 = x3 * k3_072711026 + a2 + a3;
  const uint32_t tmp3 = x1 * k1_501321110 + a1 + a4;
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
        transform(uint32_t(col[0]), uint32_t(col[8]), uint32_t(col[16]), uint32_t(col[24]),
                  uint32_t(col[32]), uint32_t(col[40]), uint32_t(col[48]), uint32_t(col[56]));
    for (int r = 0; r < 8; ++r) workspace[r * 8 + c] = descale(p.v[r], kConstBits - kPass1Bits);
  }
  // Rows.
  for (int r = 0; r < 8; ++r) {
    const int32_t* row = workspace + r * 8;
    uint8_t* o = out + r * stride;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      const uint8_t v = clamp_sample(descale(uint32_t(row[0]), kPass1Bits + 3));
      for (int x = 0; x < 8; ++x) o[x] = v;
      continue;
    }
    const Points p =
        transform(uint32_t(row[0]), uint32_t(row[1]), uint32_t(row[2]), uint32_t(row[3]),
                  uint32_t(row[4]), uint32_t(row[5]), uint32_t(row[6]), uint32_t(row[7]));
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
bool use_simd() { return simd_wanted.load(std::memory_order_relaxed); }

void idct_block(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
  // Damaged data can dequantise far beyond anything a picture gives (8-bit
  // samples keep every coefficient within 4096); such values are clamped so
  // that every form of the transform computes the same, defined result. The
  // vector forms clamp in their registers, at no cost worth a test first.
  // The 16-bit form declines blocks whose first pass needs more bits.
  if (use_simd() && idct_block_sse2(in, out, stride)) return;
  if (use_avx2()) {
    idct_block_avx2(in, out, stride);
    return;
  }
  alignas(32) int32_t clamped[64];
  for (int k = 0; k < 64; ++k) {
    if (in[k] > kMaxDequantised || in[k] < -kMaxDequantised) {
      for (int j = 0; j < 64; ++j)
        clamped[j] = std::clamp(in[j], -kMaxDequantised, kMaxDequantised);
      in = clamped;
      break;
    }
  }
  idct_block_plain(in, out, stride);
}

void idct_dc_only(int32_t dc, uint8_t* out, ptrdiff_t stride) {
  const uint8_t v = clamp_sample(descale(uint32_t(dc) << kPass1Bits, kPass1Bits + 3));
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
