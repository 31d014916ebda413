// GFileBestPalette: counts the colours of a run of frames at 6 bits per
// component, keeps the reserved system colours out of the choice, reduces
// the colours to the free entries of the palette range and places them so
// that the previous picture changes least.
#include "media/palette/best_palette.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "media/input/gfile_fetch.h"
#include "media/palette/palette_refine.h"
#include "media/palette/system_colours.h"

namespace media {

namespace {

// The sum is formed in 64 bits before clamping, so adding a large uncovered-canvas count cannot
// wrap the counter.
void count_add(uint32_t& counter, uint64_t n) {
  // Saturates: a colour seen more than 2^32 times stays the most common.
  counter = uint32_t(std::min<uint64_t>(uint64_t(counter) + n, UINT32_MAX));
}

// The shown part of the working frame (and `uncovered` black canvas
// pixels) at 8 bits per component. Runs of one colour are added at once.
void count_exact(const GFile& gfile, const FrameView& view, ColourHistogram& exact,
                 uint64_t uncovered) {
  // A run of 0 means no colour is pending; the histogram is touched only when the colour changes,
  // so flat areas cost one add.
  uint32_t run_colour = 0;
  uint64_t run = 0;
  auto add = [&](uint32_t rgb) {
    if (run && rgb == run_colour) {
      ++run;
      return;
    }
    if (run) exact.add(run_colour, run);
    run_colour = rgb;
    run = 1;
  };
  for (uint32_t y = 0; y < gfile.rows_shown; ++y) {
    const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
    // 24- and 32-bit pixels hold blue, green, red in memory; they are packed with red highest, the
    // same packing as the palette path.
    if (view.bits == 24 || view.bits == 32) {
      const uint32_t step = view.bits / 8;
      for (uint32_t x = 0; x < gfile.columns_shown; ++x, row += step)
        add(uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0]);
    } else if (view.bits <= 8) {
      // Palette depths look each index up in the view's palette, whose entries are red, green,
      // blue.
      for (uint32_t x = 0; x < gfile.columns_shown; ++x) {
        const uint8_t* e = view.palette + 3 * read_index(view, int32_t(x), int32_t(y));
        add(uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]);
      }
    } else {
      // Any other depth goes through read_pixel, masked to its low 24 bits.
      for (uint32_t x = 0; x < gfile.columns_shown; ++x)
        add(read_pixel(view, int32_t(x), int32_t(y)) & 0xFFFFFF);
    }
  }
  // The last run is flushed here because the loop only flushes on a colour change.
  if (run) exact.add(run_colour, run);
  if (uncovered) exact.add(0, uncovered);
}

// Adds the shown part of the working frame to the colour counts, and with
// the refinement to the 8-bit colours as well.
void count_frame(const GFile& gfile, const FrameView& view, uint32_t* counts,
                 ColourHistogram* exact) {
  const uint32_t columns = gfile.columns_shown, rows = gfile.rows_shown;
  // Each palette entry's 18-bit index is worked out once, so every pixel of a palette frame costs
  // one table lookup.
  if (view.bits <= 8) {
    uint32_t index_of[256];
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = view.palette + 3 * i;
      index_of[i] = colour_index(e[0], e[1], e[2]);
    }
    for (uint32_t y = 0; y < rows; ++y) {
      // 8-bit rows are read byte by byte; lower depths need read_index to unpack the bits.
      if (view.bits == 8) {
        const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
        for (uint32_t x = 0; x < columns; ++x) count_add(counts[index_of[row[x]]], 1);
      } else {
        for (uint32_t x = 0; x < columns; ++x)
          count_add(counts[index_of[read_index(view, int32_t(x), int32_t(y))]], 1);
      }
    }
  } else {
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
      switch (view.bits) {
        case 16:
          for (uint32_t x = 0; x < columns; ++x) {
            const uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
            // The 5-bit components are shifted one bit up to 6 bits: white 0x7FFF gives 62 per
            // component, never 63.
            const uint32_t index = ((v >> 10) & 31) << 13 | ((v >> 5) & 31) << 7 | (v & 31) << 1;
            count_add(counts[index], 1);
          }
          break;
        case 24:
          for (uint32_t x = 0; x < columns; ++x, row += 3)
            count_add(counts[colour_index(row[2], row[1], row[0])], 1);
          break;
        // 32-bit pixels step 4 bytes and the fourth byte is not counted.
        default:
          for (uint32_t x = 0; x < columns; ++x, row += 4)
            count_add(counts[colour_index(row[2], row[1], row[0])], 1);
          break;
      }
    }
  }
  // The canvas the frame leaves uncovered is black, each pixel once.
  const uint64_t canvas = uint64_t(gfile.canvas_width) * gfile.canvas_height;
  const uint64_t shown = uint64_t(columns) * rows;
  // Nothing is added when the frame covers the canvas or is larger than it.
  if (canvas > shown) count_add(counts[0], canvas - shown);
  if (exact) count_exact(gfile, view, *exact, canvas > shown ? canvas - shown : 0);
}

// How many pixels of the previous picture use each palette entry. The
// picture is width x height at `pitch`; the placement values say where the
// frame lay in it: only that part is read, the rest counts as entry 0.
void count_usage(const uint8_t* picture, int32_t width, int32_t height, int32_t pitch,
                 int32_t offset_x, int32_t offset_y, int32_t excess_x, int32_t excess_y,
                 uint64_t usage[256]) {
  // Cleared first, so a missing or empty picture leaves every entry at 0.
  std::fill(usage, usage + 256, 0);
  if (!picture || width <= 0 || height <= 0) return;
  // Only the size of each offset and excess counts, not its sign; left and top are clamped to the
  // picture.
  auto magnitude = [](int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); };
  const int64_t left = std::min<int64_t>(magnitude(offset_x), width);
  const int64_t top = std::min<int64_t>(magnitude(offset_y), height);
  // For example width 100, offset_x -5, excess_x 10 gives left 5 and 85 columns read.
  int64_t columns = std::max<int64_t>(0, width - left - magnitude(excess_x));
  const int64_t rows = std::max<int64_t>(0, height - top - magnitude(excess_y));
  // Reading stops at the pitch, and a pitch of 0 or less reads nothing, so all pixels then fall to
  // entry 0.
  if (pitch > 0)
    columns = std::min<int64_t>(columns, std::max<int64_t>(0, pitch - left));
  else
    columns = 0;
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* row = picture + (top + y) * pitch + left;
    for (int64_t x = 0; x < columns; ++x) ++usage[row[x]];
  }
  // The unread pixels go to entry 0, so the counts always add up to width x height: 100 x 50 with
  // 85 x 40 read adds 1600.
  usage[0] += uint64_t(width) * uint64_t(height) - uint64_t(columns * rows);
}

int32_t best_palette(GFile& gfile, uint8_t* palette, const uint8_t* picture, int32_t width,
                     int32_t height, int32_t pitch, int32_t offset_x, int32_t offset_y,
                     int32_t excess_x, int32_t excess_y, const Adjustments& adjust) {
  GFileState& state = state_of(&gfile);
  // A frame fetched but not yet counted is kept pending with its palette-changed flag, so it is
  // counted exactly once by the loop below.
  if (!state.pending_frame) {
    state.pending_palette_changed = fetch_frame(gfile, state, adjust);
    state.pending_frame = true;
  }
  const int32_t first = state.palette_first, size = state.palette_size;
  const bool computed =
      state.frames_per_palette < 32000 || state.palette_mode != 0 || state.working.bits > 8;
  // Without a computed palette the input palette's range is copied as it is, and the pending frame
  // is dropped here.
  if (!computed) {
    std::memcpy(palette + 3 * first, gfile.input_palette + 3 * first, size_t(size) * 3);
    if (state.system_colour_mode == 1) write_system_colours(palette);
    state.pending_frame = false;
    return gfile.end_of_input ? 0x10000 : 1;
  }

  // Counting. The counts live for this call only, released on every way out.
  std::vector<uint32_t> counts(kColourIndices, 0);
  const bool refine = (state.flags & GFILE_REFINE_PALETTE) != 0;
  ColourHistogram exact;
  // At least one frame is counted per call, even for a frames-per-palette value of 0 or less.
  const int32_t per_palette = std::max(state.frames_per_palette, 1);
  int32_t result = 0;
  for (int32_t i = 0;; ++i) {
    if (state.status) {
      const uint64_t read =
          uint64_t(state.first_index) + gfile.frames_read - (state.pending_frame ? 1 : 0);
      const uint64_t number = output_number(gfile, read) + 1;
      const uint64_t total = output_number(gfile, uint64_t(state.first_index) + gfile.frame_count);
      // A true return from report stops the whole call with 0.
      if (report(state, i == 0 ? GFILE_STATUS_FIRST_PROGRESS : GFILE_STATUS_PROGRESS,
                 "%s frame %li of %li...", gfile.name, long(number), long(total)))
        return 0;
    }
    bool new_palette;
    if (state.pending_frame) {
      state.pending_frame = false;
      new_palette = state.pending_palette_changed;
    } else {
      new_palette = fetch_frame(gfile, state, adjust);
    }
    // In palette mode 2 a new input palette after the first frame ends the run; that frame stays
    // pending, and the result is the number of frames counted.
    if (state.palette_mode == 2 && i != 0 && new_palette) {
      // This frame opens the next run.
      state.pending_frame = true;
      state.pending_palette_changed = true;
      result = i;
      break;
    }
    count_frame(gfile, state.working, counts.data(), refine ? &exact : nullptr);
    // The final frame is counted before the end-of-input result is set.
    if (gfile.end_of_input) {
      result = 0x10000;
      break;
    }
    if (i + 1 >= per_palette) {
      result = i + 1;
      break;
    }
  }

  // Reserved entries.
  int32_t leading = 0, trailing = 0;
  // Unless the mode is 2, entries below 10 and from 246 up are reserved inside the range: first 0
  // and size 256 reserve 10 at each end and leave 236 free.
  if (state.system_colour_mode != 2) {
    leading = first < 10 ? 10 - first : 0;
    trailing = first + size > 246 ? first + size - 246 : 0;
    // Clamping keeps the leading and trailing reservations together within size.
    leading = std::min(leading, size);
    trailing = std::min(trailing, size - leading);
    write_system_colours(palette);
  }
  uint64_t usage[256];
  count_usage(picture, width, height, pitch, offset_x, offset_y, excess_x, excess_y, usage);

  // The reserved entries' colours are not chosen again.
  for (int32_t k = 0; k < leading; ++k) {
    const uint8_t* e = palette + 3 * (first + k);
    counts[colour_index(e[0], e[1], e[2])] = 0;
  }
  for (int32_t k = 0; k < trailing; ++k) {
    const uint8_t* e = palette + 3 * (first + size - 1 - k);
    counts[colour_index(e[0], e[1], e[2])] = 0;
  }
  const int32_t free_entries = size - leading - trailing;
  const int32_t start = first + leading;
  const std::vector<uint32_t> colours = reduce_colours(counts, free_entries, state.status);
  // The counts are released before placement, which builds tables of its own.
  counts = {};
  // With no colours chosen the free entries keep what the palette held.
  if (colours.empty()) return result;
  // Placement works on 256 colours and entries at most; larger sets are written in the order the
  // reduction returned them.
  if (free_entries > 256 || colours.size() > 256) {
    for (size_t b = 0; b < colours.size() && int32_t(b) < free_entries; ++b) {
      palette[3 * (start + int32_t(b))] = uint8_t(colours[b] >> 16);
      palette[3 * (start + int32_t(b)) + 1] = uint8_t(colours[b] >> 8);
      palette[3 * (start + int32_t(b)) + 2] = uint8_t(colours[b]);
    }
  } else {
    place_colours(palette, colours, start, free_entries, usage, state.status);
  }
  if (refine) refine_palette(palette, first, size, start, free_entries, exact);
  return result;
}

}  // namespace

}  // namespace media

using namespace media;

extern "C" ORX_API int32_t GFileBestPalette(GFile* gfile, uint8_t* palette, const uint8_t* picture,
                                            int32_t width, int32_t height, int32_t pitch,
                                            int32_t offset_x, int32_t offset_y, int32_t excess_x,
                                            int32_t excess_y, int32_t median, int32_t blur,
                                            int32_t contrast, int32_t brightness, float gamma,
                                            int32_t black_level) {
  // Without a file or a palette nothing is done, and 0 is returned.
  if (!gfile || !palette) return 0;
  GFileState& state = state_of(gfile);
  try {
    // Contrast is capped at 128; the other adjustments pass through unchanged.
    const Adjustments adjust{median, blur, std::min(contrast, 128), brightness, gamma, black_level};
    return best_palette(*gfile, palette, picture, width, height, pitch, offset_x, offset_y,
                        excess_x, excess_y, adjust);
  } catch (const std::bad_alloc&) {
    report(state, GFILE_STATUS_ERROR, "Error: ran out of memory!");
    return 0;
  }
}
