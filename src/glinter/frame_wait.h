// Estimates for callers that sleep while they wait for a frame or for the
// sound to end. GlintCheckWait still decides when a frame is due; these only
// say how long a caller can sleep before asking again.
#pragma once

#include <cstdint>

#include "orxutil/glint.h"

namespace glint::glinter {

// Microseconds until the current frame is due by the sound or the clock;
// 0 when it is due, or when nothing says (no timing, paused, not started).
uint64_t frame_due_in_micros(Glint* glint);

// Microseconds of sound the record's tracks still have to play: the most
// that any open track has written and the output not yet played. 0 without
// tracks or a sound output.
uint64_t sound_left_micros(Glint* glint);

}  // namespace glint::glinter
