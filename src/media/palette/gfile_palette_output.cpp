// 8-bit output of frames whose palette is computed.
#include "media/palette/gfile_palette_output.h"

#include <algorithm>
#include <cstring>

#include "media/palette/best_palette.h"
#include "media/palette/system_colours.h"

namespace media {

// Returns true when any one of the four tests holds: a palette file is named, palette_mode is
// nonzero, the frame has more than 8 bits, or frames_per_palette is below 32000.
bool palette_computed(const GFileState& state, const FrameView& view) {
  return !state.palette_file.empty() || state.palette_mode != 0 || view.bits > 8 ||
         state.frames_per_palette < 32000;
}

namespace {

// With a palette file, that file is opened with flag 1, frame range 0 to 0 and the state's
// frames_per_palette; otherwise the given name is reopened with the state's own flags and frame
// range.
GFile* open_palette_child(const GFile& gfile, const GFileState& state) {
  if (!state.palette_file.empty())
    return GFileOpen(state.palette_file.c_str(), 1, state.read_num, state.read_den, state.out_num,
                     state.out_den, state.open_width, state.open_height, gfile.place_x,
                     gfile.place_y, state.open_canvas_width, state.open_canvas_height, 0, 0,
                     state.frames_per_palette, state.initial_first, state.initial_size, 0,
                     state.system_colour_mode, state.dither_mode, nullptr, "Analyzing colors in",
                     state.status);
  return GFileOpen(state.list.given_name.c_str(), state.flags, state.read_num, state.read_den,
                   state.out_num, state.out_den, state.open_width, state.open_height, gfile.place_x,
                   gfile.place_y, state.open_canvas_width, state.open_canvas_height,
                   state.open_first_frame, state.open_last_frame, state.frames_per_palette,
                   state.initial_first, state.initial_size, 0, state.system_colour_mode,
                   state.dither_mode, nullptr, "Analyzing colors in", state.status);
}

}  // namespace

bool update_output_palette(GFile& gfile, GFileState& state, const Adjustments& adjust) {
  // A chosen palette serves several frames: a selection returning 5 frames sets the countdown to
  // 4, so the next four calls return here without choosing again.
  if (state.frames_until_palette > 0) {
    --state.frames_until_palette;
    return true;
  }
  // The previous palette is kept so a cancel can restore it and so the chosen range can be
  // compared afterwards for a change.
  uint8_t before[768];
  std::memcpy(before, gfile.output_palette, 768);
  // The first time, the whole palette comes from the input. Later, only the entries outside the
  // range are refreshed: with first 16 and size 224, lo is 48 and hi is 720, so bytes 0 to 47 and
  // 720 to 767 are copied and the range keeps the last choice.
  if (!state.palette_chosen) {
    std::memcpy(gfile.output_palette, gfile.input_palette, 768);
  } else {
    const size_t lo = size_t(state.palette_first) * 3, hi = lo + size_t(state.palette_size) * 3;
    std::memcpy(gfile.output_palette, gfile.input_palette, lo);
    std::memcpy(gfile.output_palette + hi, gfile.input_palette + hi, 768 - hi);
  }
  // Written after the input copy, so the system colours overwrite those entries.
  if (state.system_colour_mode == 1) write_system_colours(gfile.output_palette);
  if (!state.palette_child) {
    // The child is opened once and reused until the countdown exceeds 32767 or the output is
    // released.
    state.palette_child = open_palette_child(gfile, state);
    if (!state.palette_child) {
      report(state, GFILE_STATUS_ERROR, "Error opening palette graphics file.");
      return false;
    }
  }
  // Alternate palettes use entries that the one on screen leaves alone.
  if (state.alternation > 0 && state.palette_file.empty()) {
    // Successive choices alternate the range start between initial_first and initial_first plus
    // alternation.
    state.palette_first = state.initial_first + (state.alternation_toggle ? state.alternation : 0);
    state.alternation_toggle = !state.alternation_toggle;
  }
  GFileState& child = state_of(state.palette_child);
  // The child must know the range before the selection writes into it.
  child.palette_first = state.palette_first;
  child.palette_size = state.palette_size;
  const bool from_file = !state.palette_file.empty();
  const Adjustments neutral;
  // The adjustments apply only when the frames' own source is analysed; a palette file is analysed
  // with default Adjustments.
  const Adjustments& used = from_file ? neutral : adjust;
  const int32_t frames = GFileBestPalette(
      state.palette_child, gfile.output_palette, gfile.output, int32_t(gfile.canvas_width),
      int32_t(gfile.canvas_height), int32_t(gfile.output_pitch), gfile.offset_x, gfile.offset_y,
      int32_t(gfile.excess_x), int32_t(gfile.excess_y), used.median, used.blur, used.contrast,
      used.brightness, used.gamma, used.black_level);
  // A cancel inside the selection is the caller's cancel: no frame, and
  // the next call chooses again.
  if (frames <= 0) {
    // The output palette is put back as it was before this call.
    std::memcpy(gfile.output_palette, before, 768);
    return false;
  }
  state.palette_chosen = true;
  // The current frame uses up one of the returned frames, hence the minus one.
  state.frames_until_palette = uint32_t(frames - 1);
  if (state.frames_until_palette > 32767) {
    GFileClose(state.palette_child);
    state.palette_child = nullptr;
  }
  // Only the chosen range is compared. A change invalidates the remap and both colour caches,
  // since their stored indices refer to the old entries.
  const size_t lo = size_t(state.palette_first) * 3, n = size_t(state.palette_size) * 3;
  if (std::memcmp(before + lo, gfile.output_palette + lo, n) != 0) {
    gfile.palette_changed = 1;
    state.remap_valid = false;
    if (!state.colour_cache.empty())
      std::fill(state.colour_cache.begin(), state.colour_cache.end(), 0);
    state.exact_cache.clear();
  }
  return true;
}

namespace {

// The palette-range entry nearest to an 18-bit colour (6-bit components).
uint32_t nearest_entry(const GFile& gfile, const GFileState& state, uint32_t index) {
  // Palette entries are cut to 6 bits to index the 64 x 64 table of squared differences. A strict
  // comparison keeps the lowest entry on a tie, and an exact match ends the search.
  const uint16_t* sq = square_table();
  const uint32_t r = index >> 12, g = (index >> 6) & 63, b = index & 63;
  const int32_t first = state.palette_first, end = first + state.palette_size;
  uint32_t best = UINT32_MAX, best_k = uint32_t(first);
  for (int32_t k = first; k < end; ++k) {
    const uint8_t* p = gfile.output_palette + 3 * k;
    const uint32_t d =
        uint32_t(sq[r * 64 + (p[0] >> 2)]) + sq[g * 64 + (p[1] >> 2)] + sq[b * 64 + (p[2] >> 2)];
    if (d < best) {
      best = d;
      best_k = uint32_t(k);
      if (d == 0) break;
    }
  }
  return best_k;
}

}  // namespace

namespace {

// The refined palette is mapped at full 8-bit precision: the 6-bit cache
// could not tell apart colours that the refinement separated.
void copy_exact(GFile& gfile, GFileState& state, const FrameView& view) {
  const uint8_t* palette = gfile.output_palette;
  const int32_t first = state.palette_first, size = state.palette_size;
  ExactColourCache& cache = state.exact_cache;
  uint8_t* destination =
      gfile.output + int64_t(-gfile.offset_y) * gfile.output_pitch + int64_t(-gfile.offset_x);
  for (uint32_t y = 0; y < gfile.rows_shown; ++y, destination += gfile.output_pitch) {
    const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
    const uint32_t step = view.bits == 32 ? 4 : 3;
    if (view.bits == 32 || view.bits == 24) {
      for (uint32_t x = 0; x < gfile.columns_shown; ++x, row += step)
        destination[x] = cache.lookup(palette, first, size,
                                      uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0]);
    } else {
      for (uint32_t x = 0; x < gfile.columns_shown; ++x)
        destination[x] =
            cache.lookup(palette, first, size, read_pixel(view, int32_t(x), int32_t(y)) & 0xFFFFFF);
    }
  }
}

}  // namespace

void copy_through_cache(GFile& gfile, GFileState& state, const FrameView& view) {
  // With GFILE_REFINE_PALETTE, mapping uses full 8-bit colours instead of the 6-bit cache.
  if (state.flags & GFILE_REFINE_PALETTE) {
    copy_exact(gfile, state, view);
    return;
  }
  // The cache is allocated on first use, all zero.
  if (state.colour_cache.empty()) state.colour_cache.assign(kColourIndices, 0);
  uint16_t* cache = state.colour_cache.data();
  auto lookup = [&](uint32_t index) -> uint8_t {
    // A cached value below 256 means not yet looked up; a found entry k is stored as 256 + k.
    // Zero-filling the cache therefore invalidates every slot.
    uint16_t v = cache[index];
    if (v < 256) {
      v = uint16_t(256 + nearest_entry(gfile, state, index));
      cache[index] = v;
    }
    return uint8_t(v - 256);
  };
  // Writing starts offset_y rows and offset_x columns before the output start, by the negated
  // offsets.
  uint8_t* destination =
      gfile.output + int64_t(-gfile.offset_y) * gfile.output_pitch + int64_t(-gfile.offset_x);
  for (uint32_t y = 0; y < gfile.rows_shown; ++y, destination += gfile.output_pitch) {
    const uint8_t* row = view.first + ptrdiff_t(y) * view.stride;
    // 32- and 24-bit rows hold blue, green, red in byte order, so row[2] is red; other depths go
    // through read_pixel and a packed 0xRRGGBB value.
    switch (view.bits) {
      case 32:
        for (uint32_t x = 0; x < gfile.columns_shown; ++x, row += 4)
          destination[x] = lookup(colour_index(row[2], row[1], row[0]));
        break;
      case 24:
        for (uint32_t x = 0; x < gfile.columns_shown; ++x, row += 3)
          destination[x] = lookup(colour_index(row[2], row[1], row[0]));
        break;
      default:
        for (uint32_t x = 0; x < gfile.columns_shown; ++x) {
          const uint32_t v = read_pixel(view, int32_t(x), int32_t(y));
          destination[x] = lookup(colour_index((v >> 16) & 255, (v >> 8) & 255, v & 255));
        }
        break;
    }
  }
}

void release_palette_output(GFileState& state) {
  // After this the next update opens a new child and, with palette_chosen false, copies the whole
  // input palette again.
  if (state.palette_child) GFileClose(state.palette_child);
  state.palette_child = nullptr;
  state.frames_until_palette = 0;
  state.palette_chosen = false;
  state.colour_cache.clear();
  state.exact_cache.slots.clear();
}

}  // namespace media
