// The integer 8x8 inverse DCT of the transform-coded blocks, with the
// dequantisation folded into its first pass, and its three output forms.
// Results are stored as their low 8 bits without clamping: later frames
// predict from exactly those bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorn/transform/dequant.h"

namespace dorn {

// Coding order to pixel position (row * 8 + column).
extern const uint8_t kCoefficientOrder[64];

// Dequantises `coefs` (at their pixel positions, row * 8 + column) with
// `table` and transforms them; `out` receives the pixel values (before the
// low 8 bits are taken), row by row.
void inverse_transform_positions(const int16_t coefs[64], const DequantTable& table,
                                 int32_t out[64]);
// The same from coefficients in coding order.
void inverse_transform(const int16_t coefs[64], const DequantTable& table, int32_t out[64]);
// Whether the vector form (AVX2, where the machine has it) may be used; the
// plain form gives the same values (tests switch between them).
void set_vector_transform(bool enabled);

// The output forms take the coefficients at their pixel positions.
// Intra: 8x8 pixels at dst.
void write_intra_transform(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64],
                           unsigned quantiser);
// Intra, each value as a 2x2 square of a 16x16 area.
void write_intra_transform_doubled(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64],
                                   unsigned quantiser);
// Inter: prediction (64 pixels, row by row) plus the result, modulo 256.
void add_inter_transform(uint8_t* dst, ptrdiff_t pitch, const int16_t coefs[64], unsigned quantiser,
                         const uint8_t prediction[64]);

}  // namespace dorn
