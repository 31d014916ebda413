// The frame fetch shared by GFileGet and the palette selection: rate
// conversion, the source reads and the picture chain, without the copy onto
// the canvas.
#pragma once

#include <cstdint>

#include "media/input/gfile_state.h"

namespace media {

// GFileGet's six picture adjustments (contrast already capped at 128).
struct Adjustments {
  int32_t median = 0, blur = 0, contrast = 0, brightness = 100;
  float gamma = 1.0f;
  int32_t black_level = 0;
};

// Fetches the next output frame into state.working. Returns whether a read
// source frame brought a new input palette.
bool fetch_frame(GFile& gfile, GFileState& state, const Adjustments& adjust);

// The output-frame number of a source frame index (for progress lines).
uint64_t output_number(const GFile& gfile, uint64_t source_index);

}  // namespace media
