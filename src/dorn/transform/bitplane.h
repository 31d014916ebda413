// The bit-plane coders of transform coefficients and pixel residues. A list
// of pending groups of positions (coding order) is scanned once per bit
// plane, most significant first; a set bit splits a group or makes a
// position significant.
#pragma once

#include <cstdint>

#include "dorn/video/bit_reader.h"

namespace dorn {

// Fills coefs[1..63] (coding order); coefs[0], the DC, is the caller's.
void read_coefficients(BitReader& r, int16_t coefs[64]);
// The same with each value stored at its pixel position (row * 8 + column,
// through kCoefficientOrder), the order the transform takes; the DC's
// place is 0 in both.
void read_coefficients_at_positions(BitReader& r, int16_t coefs[64]);

// Reads the residues of one block (coding order) under the update budget
// (0..127): the reading ends with update number budget + 1.
void read_residues(BitReader& r, unsigned budget, int16_t residues[64]);
// The same with each residue at its pixel position, as blocks add them.
void read_residues_at_positions(BitReader& r, unsigned budget, int16_t residues[64]);

}  // namespace dorn
