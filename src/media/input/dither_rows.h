// The picture chain's ordered dither (dither_frame in picture_chain.h) with
// the number of threads chosen: 1, or 2 for two bands of rows side by side
// (small frames stay on one). Every choice writes the same bytes.
#pragma once

#include <cstdint>

#include "media/input/frame_view.h"

namespace util {
struct Worker;
}

namespace media {

void dither_frame_threads(const FrameView& in, uint8_t* out, unsigned threads);

// The same with the second band on `helper`, a started worker that is
// idle (null: one band); waits for it before returning.
void dither_frame_on(const FrameView& in, uint8_t* out, util::Worker* helper);

}  // namespace media
