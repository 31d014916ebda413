// Grey levels to black and white for 1-bit outputs, in one of three ways
// (OGFILE_DITHER_*): a plain threshold at mid-grey (the default, as files
// were always written), an ordered 8 x 8 pattern, or error diffusion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media::output {

// `grey` holds width x height levels, rows top first. Row y of the result
// (bit 7 of each byte the leftmost pixel, 1 white) lands at
// `top_row - y * stride`.
void to_black_and_white(const uint8_t* grey, uint32_t width, uint32_t height, uint32_t dither,
                        uint8_t* top_row, ptrdiff_t stride);

}  // namespace media::output
