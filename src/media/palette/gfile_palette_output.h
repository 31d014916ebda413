// 8-bit output through a computed palette: the palette child that chooses
// the palettes, the countdown of frames per palette, and the colour cache
// that maps true-colour pixels to the palette range.
#pragma once

#include "media/input/gfile_fetch.h"

namespace media {

// Whether 8-bit output of this frame needs a computed palette.
bool palette_computed(const GFileState& state, const FrameView& view);

// Chooses a new output palette when the countdown has run out. Returns
// false when the callback cancelled or the palette graphics file cannot be
// opened (reported here).
bool update_output_palette(GFile& gfile, GFileState& state, const Adjustments& adjust);

// Writes the shown part of a true-colour working frame as indices of the
// palette range, through the colour cache.
void copy_through_cache(GFile& gfile, GFileState& state, const FrameView& view);

// Closes the palette child and forgets the cache (reset and close).
void release_palette_output(GFileState& state);

}  // namespace media
