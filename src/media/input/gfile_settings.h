// The output side of a GFile: geometry, placement, frame range and rates.
#pragma once

#include <cstdint>

#include "orxutil/gfile.h"

namespace media {

// One axis of the placement of a canvas of `canvas` pixels at signed
// position `position` relative to a picture of `picture` pixels.
struct AxisPlacement {
  uint32_t first = 0;   // first picture pixel shown
  uint32_t shown = 0;   // pixels shown
  uint32_t excess = 0;  // canvas pixels after the picture
  int32_t offset = 0;   // 0 or negative: canvas pixels before the picture
};

AxisPlacement place_axis(int32_t position, uint32_t picture, uint32_t canvas);

// Scaled size from a requested size (-1000 > v: per mille; -1000..-2: a
// multiple; -1 both: the source; -1 one: the aspect of the other; 0: the
// source). False when the result is beyond the size limits.
bool scaled_size(int32_t requested_w, int32_t requested_h, uint32_t source_w, uint32_t source_h,
                 uint32_t flags, uint32_t& w, uint32_t& h);

// Fills the placement fields of the GFile from its placement, scaled size
// and canvas size.
void apply_placement(GFile& gfile);

// floor(a * b / (c * d)) without overflow; 0 when c or d is 0.
uint64_t scale_count(uint64_t a, uint64_t b, uint64_t c, uint64_t d);

}  // namespace media
