// The caller's limits on what one open may hold (GFileSetLimits): checked
// by readers before they make a frame buffer, and by GFileOpen once the
// geometry is known.
#pragma once

#include <cstdint>

#include "media/input/gfile_state.h"

namespace media {

struct OpenLimits {
  uint64_t max_pixels;
  uint64_t max_memory;
};

OpenLimits open_limits();

// True (with state.refusal naming the limit) when a frame of width x
// height pixels, or `bytes` of buffers for it, is over the limits.
bool over_limits(GFileState& state, uint64_t width, uint64_t height, uint64_t bytes);

// The frame buffers an open GFile needs: the source frame (4 bytes a
// pixel at most), the scaled working picture and the output.
uint64_t frame_memory(const GFile& gfile);

}  // namespace media
