// The parts of the best-palette selection: colour counts at 6 bits per
// component, the box-splitting reduction, and the placement of the chosen
// colours over the palette entries that keeps the previous picture as it
// was ("Minimizing palette changes").
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orxutil/gfile.h"

namespace media {

inline constexpr uint32_t kColourIndices = 1u << 18;

// (a - b)^2 for 6-bit a and b at a * 64 + b; built once per process.
const uint16_t* square_table();

// A 6-bit component widened to 8 bits: 0, 4, ... 60, 65, ... 251, 255.
constexpr uint32_t expand6(uint32_t v) { return v * 4 + v / 16; }

// The colour of 8-bit palette bytes as an 18-bit index.
constexpr uint32_t colour_index(uint32_t r, uint32_t g, uint32_t b) {
  return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
}

// Reduces the counted colours (kColourIndices counters) to at most
// `free_entries` colours, each packed red << 16 | green << 8 | blue. The
// status callback sees "Reducing the number of colors (%i%%)..." and may
// stop the reduction early (the colours made so far are kept).
std::vector<uint32_t> reduce_colours(std::span<const uint32_t> counts, int32_t free_entries,
                                     GFileStatusCallback status);

// 100 times the distance of two 8-bit colours, rounded, and 32768 for
// anything above 32767.
uint32_t colour_distance(const uint8_t* a, const uint8_t* b);

// Writes `colours` into palette entries start .. start + entries - 1 in the
// order that changes the picture drawn with the previous palette least,
// given how many pixels use each entry (`usage`, 256 counters). Entries
// that receive no colour keep their own.
void place_colours(uint8_t* palette, std::span<const uint32_t> colours, int32_t start,
                   int32_t entries, const uint64_t* usage, GFileStatusCallback status);

}  // namespace media
