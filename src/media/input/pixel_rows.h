// Rows of 24-bit pixels (blue, green, red bytes) widened to 32-bit words
// 0x00RRGGBB, the media input's output form.
#pragma once

#include <cstdint>

namespace media {

// Uses the processor's byte shuffle where it has one.
void widen_24bit_row(const uint8_t* in, uint32_t* out, uint32_t width);

// The plain loop, kept for processors without it (and for tests).
void widen_24bit_row_plain(const uint8_t* in, uint32_t* out, uint32_t width);

}  // namespace media
