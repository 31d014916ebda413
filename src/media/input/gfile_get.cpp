// GFileGet: rate conversion, reading source frames (with fault
// containment), the picture chain, and the copy onto the canvas as 8-bit
// indices or 32-bit pixels.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/image_validate.h"
#include "media/input/gfile_fetch.h"
#include "media/input/gfile_list.h"
#include "media/input/gfile_readers.h"
#include "media/input/gfile_settings.h"
#include "media/input/pixel_rows.h"
#include "media/input/read_ahead.h"
#include "media/palette/gfile_palette_output.h"
#include "media/palette/system_colours.h"

namespace media {

namespace {

// Glinter and Dorn faults tell a skipped frame from a delivered one; RLA, AVI and QuickTime each
// have a single kind; every other kind is counted as a still.
FaultKind fault_kind(const GFile& gfile, bool skipping) {
  switch (gfile.kind) {
    case GFILE_KIND_GLINTER:
      return skipping ? FaultKind::glinter_skip : FaultKind::glinter_decode;
    case GFILE_KIND_DORN:
      return skipping ? FaultKind::dorn_skip : FaultKind::dorn_decode;
    case GFILE_KIND_RLA:
      return FaultKind::rla;
    case GFILE_KIND_AVI:
      return FaultKind::avi;
    case GFILE_KIND_QUICKTIME:
      return FaultKind::quicktime;
    default:
      return FaultKind::still;
  }
}

// One source frame through the reader, a fault contained.
// A frame the reader could not decode cleanly is damage of the frame being
// delivered (a skipped frame's damage shows in the frames built on it).
// Frames delivered in turn may come from the read-ahead (read_ahead.h),
// which hands on the reader's notes first, as a read here would.
void read_source_frame(GFile& gfile, GFileState& state, bool skipping) {
  // Skipped frames are always read here. A delivered frame is read in turn and is told whether
  // another source frame follows: with a frame_count of 10, the tenth read (frames_read 9) passes
  // false.
  const SourceReadResult result =
      skipping ? read_here(gfile, state, true)
               : read_in_turn(gfile, state, gfile.frames_read + 1 < gfile.frame_count);
  if (result.ok) return;
  report_fault(state, fault_kind(gfile, skipping), gfile.name);
  // A fault does not end the read: the frame is delivered, marked as having fallen back, with the
  // reader's text as the reason.
  note_frame_damage(state, GFILE_DAMAGE_FELL_BACK, "%s", result.fault.c_str());
}

bool read_list_frame(GFile& gfile, GFileState& state, const Adjustments& adjust);

// Reads the next source frame of the GFile (skipping to the first one on
// the first read).
void read_next(GFile& gfile, GFileState& state, const Adjustments& adjust) {
  // Lists do their own skipping over whole entries in read_list_frame.
  if (gfile.kind == GFILE_KIND_LIST) {
    read_list_frame(gfile, state, adjust);
  } else {
    if (!state.skip_done) {
      state.skip_done = true;
      // Runs only on the first read after open or reset. Progress is shown in output-frame
      // numbers, and the first line carries FIRST_PROGRESS.
      for (uint32_t k = 0; k < state.first_index; ++k) {
        report(state, k == 0 ? GFILE_STATUS_FIRST_PROGRESS : GFILE_STATUS_PROGRESS,
               "Skipping frame %li...", long(output_number(gfile, k) + 1));
        read_source_frame(gfile, state, true);
      }
    }
    read_source_frame(gfile, state, false);
  }
  // Counts one step per call even when a list entry could not be opened.
  ++gfile.frames_read;
}

// The rate conversion: which source frames this output frame needs.
bool fetch(GFile& gfile, GFileState& state, const Adjustments& adjust) {
  state.frame_palette_changed = false;
  if (gfile.frames_read == 0) {
    read_next(gfile, state, adjust);
  } else {
    // wanted is the source index that the next output frame maps to (frames_delivered scaled by
    // read rate over output rate). Source frames are read until frames_read passes it or the
    // source runs out.
    const uint64_t wanted =
        scale_count(gfile.frames_delivered, uint64_t(gfile.read_rate_num) * gfile.output_rate_den,
                    1, uint64_t(gfile.read_rate_den) * gfile.output_rate_num);
    // At a source rate twice the output rate, about two reads happen per call. At half the output
    // rate, about every other call reads nothing and the last frame is delivered again.
    while (gfile.frames_read < gfile.frame_count && gfile.frames_read <= wanted)
      read_next(gfile, state, adjust);
  }
  ++gfile.frames_delivered;
  // The last output frame may repeat the last source frame: the input ends
  // when every output frame is out, not when the last source frame is read.
  if (gfile.frames_delivered >= gfile.output_frame_count) gfile.end_of_input = 1;
  // Reset at the top of each call, so this tells only whether a read made in this call brought a
  // new palette.
  return state.frame_palette_changed;
}

PictureSettings settings_for(const GFile& gfile, const GFileState& state,
                             const Adjustments& adjust) {
  PictureSettings s;
  s.median = adjust.median;
  s.blur = adjust.blur;
  s.contrast = adjust.contrast;
  s.brightness = adjust.brightness;
  s.gamma = adjust.gamma;
  s.black_level = adjust.black_level;
  s.filter = int(gfile.filter);
  s.deinterlace_mode = state.deinterlace_mode;
  s.dither_mode = state.dither_mode;
  s.output_8bit = !gfile.output_32bit;
  s.frame_count = gfile.frame_count;
  s.scaled_width = int32_t(gfile.scaled_width);
  s.scaled_height = int32_t(gfile.scaled_height);
  s.first_column = int32_t(gfile.first_column);
  s.first_row = int32_t(gfile.first_row);
  s.columns_shown = int32_t(gfile.columns_shown);
  s.rows_shown = int32_t(gfile.rows_shown);
  s.threads = input_threads();
  return s;
}

// The working frame after the picture chain, at its first shown pixel.
void process(GFile& gfile, GFileState& state, const Adjustments& adjust) {
  // The chain starts from state.view. gfile.frame points at the result's first shown pixel and is
  // valid only until the next fetch.
  const FrameView result =
      run_picture_chain(state.chain, state.view, settings_for(gfile, state, adjust));
  state.working = result;
  gfile.frame = const_cast<uint8_t*>(result.first);
  gfile.frame_bits = uint32_t(result.bits);
}

void close_entry(GFileState& state) {
  if (state.entry) GFileClose(state.entry);
  state.entry = nullptr;
}

// The entry's first frame is at least 1, plus first_extra frames to skip. The entry takes the
// list's flags, rates and requested size, and reports through the list's status callback.
GFile* open_entry(GFile& list, GFileState& state, const ListEntry& entry, int32_t first_extra) {
  const int32_t first = std::max(entry.first, 1) + first_extra;
  return GFileOpen(entry.name.c_str(), list.entry_flags, state.read_num, state.read_den,
                   state.out_num, state.out_den, list.requested_width, list.requested_height, 0, 0,
                   0, 0, first, entry.last, 0x10000, 0, 256, 0, 0, 2, nullptr, "", state.status);
}

// After the last entry the list starts again, so a list repeats without end; false only when even
// a rewound list yields no entry.
bool take_next_entry(GFileState& state, ListEntry& entry) {
  if (next_entry(state.list, entry)) return true;
  rewind_list(state.list);  // the list starts again
  return next_entry(state.list, entry);
}

bool read_list_frame(GFile& gfile, GFileState& state, const Adjustments& adjust) {
  if (state.entry && state.entry->end_of_input) close_entry(state);
  if (!state.entry) {
    ListEntry entry;
    if (!take_next_entry(state, entry)) return false;
    GFile* opened = open_entry(gfile, state, entry, 0);
    if (!state.skip_done) {
      state.skip_done = true;
      // Whole entries before the first frame are passed over.
      uint64_t skip = state.first_index;
      // The skip is taken one whole entry at a time. With a first_index of 25 and entries of 10
      // output frames each, two entries are closed, 5 frames remain, and the third entry is
      // reopened starting 5 frames later.
      while (opened && skip >= opened->output_frame_count) {
        skip -= opened->output_frame_count;
        GFileClose(opened);
        opened = take_next_entry(state, entry) ? open_entry(gfile, state, entry, 0) : nullptr;
      }
      if (opened && skip) {
        GFileClose(opened);
        opened = open_entry(gfile, state, entry, int32_t(std::min<uint64_t>(skip, INT32_MAX)));
      }
    }
    // Returns false without setting state.entry, so the next read tries this step again with the
    // following entry.
    if (!opened) {
      // The frame keeps what the canvas held: damage, named by its entry.
      note_frame_damage(state, GFILE_DAMAGE_UNDECODABLE, "list entry %s cannot be opened",
                        entry.name.c_str());
      return false;
    }
    state.entry = opened;
  }
  GFile& entry = *state.entry;
  GFileState& entry_state = state_of(&entry);
  // The entry is placed on the list's canvas by the list's placement.
  entry.place_x = gfile.place_x;
  entry.place_y = gfile.place_y;
  // The list's canvas size is lent to the entry only while its placement is computed, then the
  // entry's own size is put back.
  const uint32_t canvas_w = entry.canvas_width, canvas_h = entry.canvas_height;
  entry.canvas_width = gfile.canvas_width;
  entry.canvas_height = gfile.canvas_height;
  apply_placement(entry);
  entry.canvas_width = canvas_w;
  entry.canvas_height = canvas_h;
  // Cleared for each frame so that the reason passed on to the list names only this frame's
  // damage.
  entry_state.damage = GFILE_DAMAGE_NONE;
  entry_state.damage_reason.clear();
  const bool changed = fetch(entry, entry_state, adjust);
  process(entry, entry_state, adjust);
  if (entry_state.damage != GFILE_DAMAGE_NONE)
    note_frame_damage(state, entry_state.damage, "%s: %s", entry.name,
                      entry_state.damage_reason.c_str());
  gfile.scaled_width = entry.scaled_width;
  gfile.scaled_height = entry.scaled_height;
  apply_placement(gfile);
  state.working = entry_state.working;
  gfile.frame_bytes = entry.frame_bytes;
  // The entry's palette is copied on a change and on the list's first frame, so the list always
  // has one.
  if (changed || gfile.frames_read == 0) {
    std::memcpy(gfile.input_palette, entry.input_palette, 768);
    state.frame_palette_changed = true;
  }
  // A palettised frame reads its colours from the list's copy, which stays valid after the entry
  // is closed.
  if (state.working.bits <= 8) state.working.palette = gfile.input_palette;
  return true;
}

// Maps each of the 256 input colours to the nearest output entry inside [first, first+size). The
// score is 256 times the squared RGB distance plus |i-k|, so among equally close colours the
// nearer index wins. Inside the range the search starts at i itself, so a colour already exact in
// its own slot keeps that slot.
void build_remap(GFile& gfile, GFileState& state) {
  state.remap.assign(256, 0);
  // System colours are written into the output palette before matching, so they take part in the
  // search.
  if (state.system_colour_mode == 1) write_system_colours(gfile.output_palette);
  const int32_t first = state.palette_first, size = state.palette_size;
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t* c = gfile.input_palette + 3 * i;
    const bool inside = i >= first && i < first + size;
    int64_t best = INT64_MAX;
    int32_t best_k = first;
    for (int32_t step = 0; step < size; ++step) {
      const int32_t k = inside ? first + (i - first + step) % size : first + step;
      const uint8_t* p = gfile.output_palette + 3 * k;
      const int64_t dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
      const int64_t score = 256 * (dr * dr + dg * dg + db * db) + std::abs(i - k);
      if (score < best) {
        best = score;
        best_k = k;
        if (score == 0) break;
      }
    }
    state.remap[size_t(i)] = uint8_t(best_k);
  }
  state.remap_valid = true;
}

// Allocated on the first GFileGet when the caller gave no buffer. Rows are rounded up to a
// multiple of 4 and zeroed by calloc, and own_output tells GFileClose to free it.
bool ensure_output(GFile& gfile, GFileState& state) {
  if (gfile.output) return true;
  const uint64_t rows = (uint64_t(gfile.canvas_height) + 3) & ~uint64_t(3);
  const size_t bytes = size_t(rows * gfile.output_pitch);
  gfile.output = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (gfile.output) image::advise_large_pages(gfile.output, bytes);  // filled once, top to bottom
  state.own_output = gfile.output != nullptr;
  return gfile.output != nullptr;
}

void copy_32bit(GFile& gfile, const FrameView& view) {
  // Offsets are negative when the picture starts inside the canvas: offset_x -10 and offset_y -5
  // start at column 10, row 5.
  uint8_t* destination =
      gfile.output + int64_t(-gfile.offset_y) * gfile.output_pitch + int64_t(-gfile.offset_x) * 4;
  const bool keep_alpha = gfile.alpha_wanted && view.bits == 32;
  // Alpha survives only when it is wanted and the frame has 32 bits; otherwise the top byte is
  // cleared.
  const uint32_t mask = keep_alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  // Palettised frames expand through one 32-bit word per palette entry.
  uint32_t colours[256];
  if (view.bits == 8)
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = view.palette + 3 * i;
      // Packed as 0x00RRGGBB, so a table lookup is the whole conversion of an 8-bit row.
      colours[i] = uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
  for (uint32_t y = 0; y < gfile.rows_shown; ++y, destination += gfile.output_pitch) {
    auto* out = reinterpret_cast<uint32_t*>(destination);
    const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
    if (view.bits == 32) {
      for (uint32_t x = 0; x < gfile.columns_shown; ++x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        out[x] = v & mask;
      }
    } else if (view.bits == 24) {
      // Stills and most movies: a plain loop the compiler can widen.
      widen_24bit_row(row, out, gfile.columns_shown);
    } else if (view.bits == 8) {
      for (uint32_t x = 0; x < gfile.columns_shown; ++x) out[x] = colours[row[x]];
    } else {
      // Any other depth goes one pixel at a time through read_pixel.
      for (uint32_t x = 0; x < gfile.columns_shown; ++x)
        out[x] = read_pixel(view, int32_t(x), int32_t(y)) & mask;
    }
  }
}

// Palettised frames through the remap table, or copied when the palette
// is theirs.
void copy_indices(GFile& gfile, GFileState& state, const FrameView& view, bool remap) {
  // The remap is rebuilt only after a palette change has invalidated it.
  if (remap && !state.remap_valid) build_remap(gfile, state);
  uint8_t* destination =
      gfile.output + int64_t(-gfile.offset_y) * gfile.output_pitch + int64_t(-gfile.offset_x);
  for (uint32_t y = 0; y < gfile.rows_shown; ++y, destination += gfile.output_pitch) {
    const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
    // A byte copy is used only for 8-bit rows with no remap. Other depths go through read_index
    // one pixel at a time.
    if (view.bits == 8 && !remap) {
      std::memcpy(destination, row, gfile.columns_shown);
    } else {
      for (uint32_t x = 0; x < gfile.columns_shown; ++x) {
        const uint32_t index = read_index(view, int32_t(x), int32_t(y));
        destination[x] = remap ? state.remap[index] : uint8_t(index);
      }
    }
  }
}

// When the palette is computed, the output palette is updated from the frame and the frame is
// mapped onto it. Otherwise the frame's own palette is used, remapped if needed. Fails only when
// the output palette cannot be updated.
bool copy_8bit(GFile& gfile, GFileState& state, const FrameView& view, bool palette_changed,
               const Adjustments& adjust) {
  if (palette_computed(state, view)) {
    if (palette_changed) state.remap_valid = false;
    if (!update_output_palette(gfile, state, adjust)) return false;
    if (view.bits > 8) {
      copy_through_cache(gfile, state, view);
    } else {
      copy_indices(gfile, state, view, true);
    }
    return true;
  }
  // fetch has already counted this frame, so the first delivered frame sees frames_delivered equal
  // to 1 here.
  if (palette_changed || gfile.frames_delivered <= 1) {
    std::memcpy(gfile.output_palette, gfile.input_palette, 768);
    gfile.palette_changed = 1;
    state.remap_valid = false;
  }
  // Indices are copied unchanged only when the whole 256-entry palette belongs to the frame.
  const bool remap =
      state.system_colour_mode == 1 || state.palette_first != 0 || state.palette_size != 256;
  copy_indices(gfile, state, view, remap);
  return true;
}

}  // namespace

// The inverse of the scaling in fetch: source index times output rate over read rate.
uint64_t output_number(const GFile& gfile, uint64_t source_index) {
  return scale_count(source_index, uint64_t(gfile.output_rate_num) * gfile.read_rate_den, 1,
                     uint64_t(gfile.read_rate_num) * gfile.output_rate_den);
}

// The same steps as GFileGet up to the copy. A list's picture chain has already run inside
// read_list_frame.
bool fetch_frame(GFile& gfile, GFileState& state, const Adjustments& adjust) {
  const bool changed = fetch(gfile, state, adjust);
  if (gfile.kind != GFILE_KIND_LIST) process(gfile, state, adjust);
  return changed;
}

}  // namespace media

using namespace media;

extern "C" ORX_API int GFileGet(GFile* gfile, int32_t median, int32_t blur, int32_t contrast,
                                int32_t brightness, float gamma, int32_t black_level) {
  if (!gfile) return 0;
  GFileState& state = state_of(gfile);
  try {
    // Contrast above 128 is treated as 128.
    const Adjustments adjust{median, blur, std::min(contrast, 128), brightness, gamma, black_level};
    state.damage = GFILE_DAMAGE_NONE;
    state.damage_reason.clear();
    if (state.status) {
      const uint64_t number =
          output_number(*gfile, uint64_t(state.first_index) + gfile->frames_read) + 1;
      const uint64_t total =
          output_number(*gfile, uint64_t(state.first_index) + gfile->frame_count);
      if (report(state, GFILE_STATUS_PROGRESS, "%s frame %li of %li...", state.prefix.c_str(),
                 long(number), long(total)))
        return 0;
    }
    const bool changed = fetch(*gfile, state, adjust);
    if (gfile->kind != GFILE_KIND_LIST) process(*gfile, state, adjust);
    if (!ensure_output(*gfile, state)) {
      report(state, GFILE_STATUS_ERROR, "Out of memory");
      return 0;
    }
    if (gfile->output_32bit) {
      copy_32bit(*gfile, state.working);
    } else {
      if (!copy_8bit(*gfile, state, state.working, changed, adjust)) return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    report(state, GFILE_STATUS_ERROR, "Out of memory");
    return 0;
  }
}

// Describes the frame of the last GFileGet; the reason is cut to fit reason_size, including its
// terminator.
extern "C" ORX_API uint32_t GFileFrameDamage(const GFile* gfile, char* reason,
                                             uint32_t reason_size) {
  if (!gfile) return GFILE_DAMAGE_NONE;
  const GFileState& state = state_of(const_cast<GFile*>(gfile));
  if (reason && reason_size) std::snprintf(reason, reason_size, "%s", state.damage_reason.c_str());
  return state.damage;
}
