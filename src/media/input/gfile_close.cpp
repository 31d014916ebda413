// GFileReset and GFileClose.
#include <cstdlib>
#include <cstring>

#include "media/input/gfile_list.h"
#include "media/input/gfile_state.h"
#include "media/input/read_ahead.h"
#include "media/palette/gfile_palette_output.h"

using namespace media;

extern "C" {

// Discards the read-ahead before any counter or buffer is touched, so the frames read ahead of
// this point are not delivered after it. It then clears the counters, both palettes and the
// canvas, rewinds the source and any list, and restores the palette range that was set at open.
ORX_API void GFileReset(GFile* gfile) {
  if (!gfile) return;
  GFileState& state = state_of(gfile);
  read_ahead_discard(state);
  gfile->frames_read = 0;
  gfile->frames_delivered = 0;
  gfile->end_of_input = 0;
  state.skip_done = false;
  state.pending_frame = false;
  release_palette_output(state);
  std::memset(gfile->output_palette, 0, 768);
  std::memset(gfile->input_palette, 0, 768);
  if (gfile->output) {
    // Rounds the rows up to a multiple of 4, as ensure_output does when it allocates, so that the
    // whole buffer is cleared: a height of 481 clears 484 rows.
    const uint64_t rows = (uint64_t(gfile->canvas_height) + 3) & ~uint64_t(3);
    std::memset(gfile->output, 0, size_t(rows * gfile->output_pitch));
  }
  state.remap_valid = false;
  // The source rewinds only when both the ops and the source are present; a GFile with neither
  // keeps only the cleared counters.
  if (state.ops && state.source) state.ops->reset(*gfile, state);
  // A list's current entry is closed rather than rewound, so the next read opens the first entry
  // of the rewound list.
  if (state.entry) {
    GFileClose(state.entry);
    state.entry = nullptr;
  }
  rewind_list(state.list);
  state.palette_first = state.initial_first;
  state.palette_size = state.initial_size;
  state.alternation_toggle = false;
}

// The GFile pointer is taken as the start of its GFileRecord. The state is torn down first:
// read-ahead, then a list's open entry (closed through this same function), then the palette
// output and any output buffer it owns.
ORX_API void GFileClose(GFile* gfile) {
  if (!gfile) return;
  auto* record = reinterpret_cast<GFileRecord*>(gfile);
  GFileState* state = record->state;
  if (state) {
    read_ahead_discard(*state);
    if (state->entry) GFileClose(state->entry);
    release_palette_output(*state);
    // Only what the media input allocated is freed: a caller's own output
    // buffer stays the caller's.
    if (state->own_output) std::free(gfile->output);
    delete state;
  }
  std::memset(record, 0, sizeof *record);
  std::free(record);
}

}  // extern "C"
