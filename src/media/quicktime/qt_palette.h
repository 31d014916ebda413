// The colour tables of indexed QuickTime pictures (1, 2, 4 and 8 bits, and
// the grey depths 33, 34, 36 and 40): the sample description's own table
// or the standard table of the depth.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace media::qt {

// 256 entries of blue, green, red, 0.
using Palette = std::array<uint8_t, 256 * 4>;

// The bits per stored pixel of a depth field: grey depths 33, 34, 36 and
// 40 give 1, 2, 4 and 8; others are returned as they are.
constexpr int stored_bits(int depth) { return depth > 32 && depth <= 40 ? depth - 32 : depth; }
constexpr bool is_grey_depth(int depth) {
  return depth == 33 || depth == 34 || depth == 36 || depth == 40;
}

// The standard table of a depth (1, 2, 4, 8 or a grey depth): grey ramps
// run from white at index 0 to black at the last index; 1 bit is white and
// black, 2 bits white, two greys and black; 4 bits is the sixteen-colour
// system table, 8
// bits the 6 x 6 x 6 cube followed by red, green, blue and grey ramps and
// black.
Palette default_palette(int depth);

// Reads the colour table that follows the colour table id of a video sample
// description (`entry` is the whole description, size and type included).
// An id of 0 means the description holds a table: its entries replace the
// standard ones in order (16-bit components, the high byte taken); false
// when that table runs past the description or has more than 256 entries.
// Any other id means the standard table of the depth.
bool read_palette(std::span<const uint8_t> entry, int depth, Palette& palette);

}  // namespace media::qt
