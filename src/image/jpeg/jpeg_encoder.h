// The writer's sample stages: colour conversion, chrominance halving and
// the forward DCT with quantisation, each in a plain form and an AVX2 form
// that gives the same results (jpeg_forward.cpp, jpeg_forward_avx2.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace image::jpeg {

// Rounded division of DCT outputs (scaled up by 8) by a table's entries:
// exact in both forms, by a reciprocal checked against the divisor.
// True when the AVX2 forms are to be used (see jpeg_set_simd).
bool use_avx2();

struct Quantiser {
  int32_t divisor[64];      // entry x 8, natural order
  uint64_t reciprocal[64];  // ceil(2^32 / divisor)
  float inverse[64];        // 1 / divisor
};
void make_quantiser(const uint16_t table[64], Quantiser& q);

// 14-bit fixed-point RGB -> YCbCr: every weight fits 16 bits, so that the
// vector form can multiply pairs of samples at once.
inline constexpr int32_t kYR = 4899, kYG = 9617, kYB = 1868;       // 0.299 0.587 0.114
inline constexpr int32_t kCbR = -2765, kCbG = -5427, kCbB = 8192;  // -0.16874 -0.33126 0.5
inline constexpr int32_t kCrR = 8192, kCrG = -6860, kCrB = -1332;  // 0.5 -0.41869 -0.08131

// One row of blue, green, red pixels into Y, Cb, Cr samples.
void bgr_to_ycc_plain(const uint8_t* bgr, int32_t count, uint8_t* y, uint8_t* cb, uint8_t* cr);
// Whole groups of 16 pixels; returns how many pixels it converted.
int32_t bgr_to_ycc_avx2(const uint8_t* bgr, int32_t count, uint8_t* y, uint8_t* cb, uint8_t* cr);

// The forward DCT of the 8 x 8 samples at `samples` and the quantisation of
// the result into `out` (natural order), clamped to +-1023.
void fdct_quantise_plain(const uint8_t* samples, ptrdiff_t stride, const Quantiser& q,
                         int16_t* out);
void fdct_quantise_avx2(const uint8_t* samples, ptrdiff_t stride, const Quantiser& q, int16_t* out);

// One row of halved samples from two full rows: the mean of each 2 x 2
// square, rounded down and up in turn (from an even start) so that no
// direction is favoured. The vector form does whole groups of 16 outputs
// and returns how many it did.
void halve_row_plain(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* out);
int32_t halve_row_avx2(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* out);

// Bit k set when coefficient k (natural order) of a block is not zero.
uint64_t nonzero_mask_plain(const int16_t* block);
uint64_t nonzero_mask_avx2(const int16_t* block);

}  // namespace image::jpeg
