// GFileOpen: the record, detection or list, and the output settings.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/input/gfile_limits.h"
#include "media/input/gfile_list.h"
#include "media/input/gfile_readers.h"
#include "media/input/gfile_settings.h"
#include "orxutil/gfile.h"

namespace media {

namespace {

// Counts the list files being opened on this thread. GFileOpen refuses a list or sequence once it
// reaches kMaxListDepth, so a list that names itself stops there. DepthGuard in open_list lowers
// the count on every way out.
thread_local int g_list_depth = 0;  // list files being opened on this thread

// The work is done in unsigned arithmetic, so INT32_MIN gives 2147483648 instead of overflowing a
// signed negation.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

// Euclid's algorithm finds the greatest common divisor and divides both terms by it; 50/2 becomes
// 25/1. With a zero denominator the divisor is num itself, so 50/0 becomes 1/0. 0/0 is left as it
// is, and callers test for zeros afterwards.
void reduce(uint32_t& num, uint32_t& den) {
  uint32_t a = num, b = den;
  while (b) {
    const uint32_t t = a % b;
    a = b;
    b = t;
  }
  if (a > 1) {
    num /= a;
    den /= a;
  }
}

bool exists_as_file(const std::string& name) {
  ORXFile* file = ORXFileOpen(0, name.c_str(), ORXFILE_READ);
  if (!file) return false;
  ORXFileClose(file);
  return true;
}

// Matches an extension of exactly three letters, L, S and T in any case. The check of dot[4] rules
// out longer extensions such as ".lst2".
bool has_lst_extension(const std::string& name) {
  const char* dot = HasExtension(name.c_str());
  return dot && (dot[1] == 'L' || dot[1] == 'l') && (dot[2] == 'S' || dot[2] == 's') &&
         (dot[3] == 'T' || dot[3] == 't') && dot[4] == '\0';
}

// Every failure path of GFileOpen goes through here. It reports the message with the given name,
// closes the half-built GFile and always returns null.
GFile* fail(GFile* gfile, const char* error_format, const std::string& name) {
  GFileState& state = state_of(gfile);
  report(state, GFILE_STATUS_ERROR, error_format, name.c_str());
  GFileClose(gfile);
  return nullptr;
}

// An entry's errors are kept to name the entry in the list's own message;
// everything else goes on to the caller's callback.
struct EntryMessages {
  GFileStatusCallback outer = nullptr;
  std::string error;
};
// The messages of the list entry being opened now on this thread. It is set by open_list and read
// by entry_status, which is the callback of each entry open.
thread_local EntryMessages* g_entry_messages = nullptr;

// An error is stored for report_entry_failure to rewrite instead of being shown. Progress and
// other kinds go on to the outer callback. With no list open it answers 0.
uint8_t entry_status(const char* text, uint32_t kind) {
  EntryMessages* messages = g_entry_messages;
  if (!messages) return 0;
  if (kind == GFILE_STATUS_ERROR) {
    messages->error = text ? text : "";
    return 0;
  }
  return messages->outer ? messages->outer(text, kind) : 0;
}

// Why a list entry did not open, naming the entry as the list writes it.
// A list inside the list that failed named its own entry: passed on.
void report_entry_failure(GFileState& state, const std::string& list, const std::string& entry,
                          const std::string& error) {
  // A nested list reports "<its name>: list entry …". Its name is this list's entry name, so the
  // message already names the innermost failing entry.
  if (error.rfind(entry + ": list entry ", 0) == 0) {
    report(state, GFILE_STATUS_ERROR, "%s", error.c_str());
    return;
  }
  std::string reason = error;
  // The reason is chosen in order. A missing file gives "not found". An empty or generic message
  // gives "not a file this tool can read". A message that starts with the entry's name loses that
  // prefix, so "a.png: 16-bit" becomes "16-bit".
  if (!exists_as_file(entry))
    reason = "not found (looked beside the list file and in the current folder)";
  else if (reason.empty() || reason.rfind("Error opening: ", 0) == 0)
    reason = "not a file this tool can read";
  else if (reason.rfind(entry + ": ", 0) == 0)
    reason.erase(0, entry.size() + 2);
  report(state, GFILE_STATUS_ERROR, "%s: list entry %s: %s", list.c_str(), entry.c_str(),
         reason.c_str());
}

// Opens every entry once to learn the list's size, rate and depth.
bool open_list(GFile& gfile, GFileState& state) {
  set_kind(gfile, GFILE_KIND_LIST, "List");
  uint64_t frames = 0;
  bool first = true;
  ListEntry entry;
  // A list inside a list passes its messages to the caller's callback, not
  // back into the outer list's.
  EntryMessages messages{state.status, {}};
  if (state.status == entry_status && g_entry_messages) messages.outer = g_entry_messages->outer;
  // The depth is raised and this list's messages installed before any entry opens. The guard puts
  // both back on every return and on exceptions.
  ++g_list_depth;
  EntryMessages* const outer_messages = g_entry_messages;
  g_entry_messages = &messages;
  struct DepthGuard {
    EntryMessages* outer;
    ~DepthGuard() {
      --g_list_depth;
      g_entry_messages = outer;
    }
  } guard{outer_messages};
  while (next_entry(state.list, entry)) {
    report(state, GFILE_STATUS_PROGRESS, "Opening %s...", entry.name.c_str());
    messages.error.clear();
    // Each entry gets the list's entry_flags, rates and requested size, with no placement or
    // canvas. It also gets its own frame range and fixed palette arguments (0x10000 frames a
    // palette, 256 entries, dither 2).
    GFile* opened = GFileOpen(entry.name.c_str(), gfile.entry_flags, state.read_num, state.read_den,
                              state.out_num, state.out_den, gfile.requested_width,
                              gfile.requested_height, 0, 0, 0, 0, entry.first, entry.last, 0x10000,
                              0, 256, 0, 0, 2, nullptr, "", entry_status);
    if (!opened) {
      // This is restored before reporting. When this list is itself an entry, state.status is
      // entry_status, and the message must land in the enclosing list's messages.
      g_entry_messages = outer_messages;  // the message is the caller's
      report_entry_failure(state, state.list.given_name, entry.name, messages.error);
      return false;
    }
    gfile.working_bits = std::max(gfile.working_bits, opened->working_bits);
    gfile.source_bits = std::max(gfile.source_bits, opened->source_bits);
    // The list's source size is the largest scaled size of any entry. Its rate is the output rate
    // of the first entry.
    gfile.source_width = std::max(gfile.source_width, opened->scaled_width);
    gfile.source_height = std::max(gfile.source_height, opened->scaled_height);
    if (first) {
      gfile.source_rate_num = opened->output_rate_num;
      gfile.source_rate_den = opened->output_rate_den;
      first = false;
    }
    gfile.has_sound |= opened->has_sound;
    gfile.has_alpha |= opened->has_alpha;
    frames += opened->output_frame_count;
    gfile.file_size += opened->file_size;
    GFileClose(opened);
  }
  if (frames == 0) {
    report(state, GFILE_STATUS_ERROR, "No files in the list file.");
    return false;
  }
  // Frames are summed in 64 bits and clamped, so a long list cannot wrap the 32-bit count.
  gfile.source_frame_count = uint32_t(std::min<uint64_t>(frames, UINT32_MAX));
  state.deinterlace_mode = 0;
  // Opening walked the whole list, so it is rewound for reading to start at its first entry.
  rewind_list(state.list);
  return true;
}

}  // namespace

// The products are taken in 128 bits, so a*b cannot overflow. For example, scale_count(100, 30, 1,
// 25) = 3000 / 25 = 120, and a quotient above 64 bits is clamped.
uint64_t scale_count(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  if (c == 0 || d == 0) return 0;
  const unsigned __int128 top = (unsigned __int128)a * b;
  const unsigned __int128 bottom = (unsigned __int128)c * d;
  const unsigned __int128 q = top / bottom;
  return q > UINT64_MAX ? UINT64_MAX : uint64_t(q);
}

// Two worked cases. x=10, w=100, c=50 gives first 10, shown 50 and excess 0. x=-20, w=10, c=50
// gives offset -20, shown 10 and excess 20, the canvas left after the picture.
AxisPlacement place_axis(int32_t x, uint32_t w, uint32_t c) {
  // One rule for every position: the canvas pixels before the picture, the
  // picture pixels that fit, and what is left of the canvas after them.
  AxisPlacement p;
  const int64_t canvas = c, picture = w;
  int64_t before = 0, first = 0;
  if (x >= 0) {
    first = std::min<int64_t>(x, picture);
  } else {
    before = std::min<int64_t>(-int64_t(x), canvas);
  }
  const int64_t shown = std::clamp<int64_t>(std::min(picture - first, canvas - before), 0, canvas);
  p.first = uint32_t(first);
  p.offset = int32_t(-before);
  p.shown = uint32_t(shown);
  p.excess = uint32_t(canvas - before - shown);
  return p;
}

void apply_placement(GFile& gfile) {
  const AxisPlacement px = place_axis(gfile.place_x, gfile.scaled_width, gfile.canvas_width);
  const AxisPlacement py = place_axis(gfile.place_y, gfile.scaled_height, gfile.canvas_height);
  gfile.first_column = px.first;
  gfile.columns_shown = px.shown;
  gfile.excess_x = px.excess;
  gfile.offset_x = px.offset;
  gfile.first_row = py.first;
  gfile.rows_shown = py.shown;
  gfile.excess_y = py.excess;
  gfile.offset_y = py.offset;
}

// Worked values: v=-1500 on a side of 200 is (1500-1000)*200/1000 = 100, and v=-2 doubles the
// side. With rh=240 and rw=-1 on a 640x480 source, the width keeps the aspect: 640*240/480 = 320.
// Halving comes after this, then a minimum of 1, then the limits.
bool scaled_size(int32_t rw, int32_t rh, uint32_t W0, uint32_t H0, uint32_t flags, uint32_t& w,
                 uint32_t& h) {
  auto axis = [](int32_t v, uint32_t D) -> int64_t {
    if (v < -1000) return (int64_t(-int64_t(v)) - 1000) * D / 1000;
    if (v <= -2) return -int64_t(v) * D;
    if (v == 0) return D;
    return v;  // -1 is settled below
  };
  int64_t sw, sh;
  if (rw == -1 && rh == -1) {
    sw = W0;
    sh = H0;
  } else if (rw == -1) {
    sh = axis(rh, H0);
    sw = H0 ? int64_t(W0) * sh / H0 : W0;
  } else if (rh == -1) {
    sw = axis(rw, W0);
    sh = W0 ? int64_t(H0) * sw / W0 : H0;
  } else {
    sw = axis(rw, W0);
    sh = axis(rh, H0);
  }
  if (flags & GFILE_HALF_WIDTH) sw /= 2;
  if (flags & GFILE_HALF_HEIGHT) sh /= 2;
  if (sw <= 0) sw = 1;
  if (sh <= 0) sh = 1;
  if (sw > kMaxSide || sh > kMaxSide || uint64_t(sw) * uint64_t(sh) > kMaxArea) return false;
  w = uint32_t(sw);
  h = uint32_t(sh);
  return true;
}

}  // namespace media

using namespace media;

extern "C" ORX_API GFile* GFileOpen(
    const char* name, uint32_t flags, int32_t read_rate_num, int32_t read_rate_den,
    int32_t output_rate_num, int32_t output_rate_den, int32_t output_width, int32_t output_height,
    int32_t place_x, int32_t place_y, int32_t canvas_width, int32_t canvas_height,
    int32_t first_frame, int32_t last_frame, int32_t frames_per_palette, int32_t palette_first,
    int32_t palette_size, int32_t palette_alternation, int32_t system_colour_mode,
    int32_t dither_mode, const char* palette_file, const char* status_prefix,
    GFileStatusCallback status) {
  // calloc zeroes the public fields. The state is built separately without throwing, so an
  // allocation failure returns null before any callback.
  auto* record = static_cast<GFileRecord*>(std::calloc(1, sizeof(GFileRecord)));
  if (!record) return nullptr;
  record->state = new (std::nothrow) GFileState;
  if (!record->state) {
    std::free(record);
    return nullptr;
  }
  GFile* gfile = &record->pub;
  GFileState& state = *record->state;
  const std::string given = name ? name : "";
  try {
    // The arguments.
    state.flags = flags;
    state.status = status;
    // The prefix keeps at most 31 characters of the caller's text.
    if (status_prefix) state.prefix.assign(status_prefix, strnlen(status_prefix, 31));
    if (palette_file) state.palette_file = palette_file;
    state.read_num = int32_t(magnitude(read_rate_num));
    state.read_den = int32_t(magnitude(read_rate_den));
    state.out_num = int32_t(magnitude(output_rate_num));
    state.out_den = int32_t(magnitude(output_rate_den));
    state.frames_per_palette = frames_per_palette == 0 ? 0x10000 : frames_per_palette;
    // The palette range never reaches past the 256 entries.
    state.palette_first = std::clamp(palette_first, 0, 255);
    // The palette range cannot pass entry 255. For example, first 250 with size 20 gives size 6.
    // Alternation 5 is then limited to (6+1)/2 = 3, which leaves size 3.
    state.palette_size = std::clamp(palette_size, 1, 256 - state.palette_first);
    state.alternation = std::clamp(palette_alternation, 0, (state.palette_size + 1) / 2);
    state.palette_size = std::max(1, state.palette_size - state.alternation);
    state.initial_first = state.palette_first;
    state.initial_size = state.palette_size;
    state.system_colour_mode = system_colour_mode;
    state.dither_mode = dither_mode;
    gfile->output_32bit = (flags & GFILE_8BIT_MASK) == 0;
    state.palette_mode = gfile->output_32bit ? 0 : int32_t(flags & GFILE_8BIT_MASK) - 1;
    gfile->alpha_wanted = (flags & GFILE_ALPHA) ? 1 : 0;
    // Only the 8-bit mode, alpha, refine-palette and 0xF800 bits reach list entries. Deinterlace,
    // filter and halving stay with the list.
    gfile->entry_flags = flags & (GFILE_8BIT_MASK | GFILE_ALPHA | 0xF800u | GFILE_REFINE_PALETTE);
    state.deinterlace_mode = (flags & GFILE_DEINTERLACE_2)   ? 2
                             : (flags & GFILE_DEINTERLACE_1) ? 1
                                                             : 0;
    if (flags & GFILE_DEINTERLACE_BLEND) state.deinterlace_mode += 8;
    gfile->filter = (flags & GFILE_FILTER_TRIANGLE) ? 1 : (flags & GFILE_FILTER_BOX) ? 2 : 0;
    gfile->requested_width = output_width;
    gfile->requested_height = output_height;
    gfile->place_x = place_x;
    gfile->place_y = place_y;
    state.open_first_frame = first_frame;
    state.open_last_frame = last_frame;
    state.open_canvas_width = canvas_width;
    state.open_canvas_height = canvas_height;
    state.open_width = output_width;
    state.open_height = output_height;

    // The source: a list file, a sequence, or one file.
    if (given.empty() || given.size() >= sizeof gfile->name)
      return fail(gfile, "Error opening: %s", given);
    state.list.given_name = given;
    bool is_list = false;
    // Both .LST names and '?' patterns take the list path. Only an .LST name opens a file;
    // next_entry expands a pattern from given_name.
    if (has_lst_extension(given) || is_sequence_pattern(given)) {
      if (g_list_depth >= kMaxListDepth)
        return fail(gfile, "Too many list files inside each other: %s", given);
      if (has_lst_extension(given)) {
        ORXFile* file = ORXFileOpen(4096, given.c_str(), ORXFILE_READ);
        if (!file) return fail(gfile, "Error opening: %s", given);
        state.list.file.reset(file);
      }
      is_list = true;
      set_opened_name(*gfile, given);
      if (!open_list(*gfile, state)) {
        GFileClose(gfile);
        return nullptr;
      }
      // Entries deliver at their own output rate: the list passes it on.
      state.read_num = state.out_num = int32_t(gfile->source_rate_num);
      state.read_den = state.out_den = int32_t(gfile->source_rate_den);
      output_width = output_height = 0;
    } else {
      if (!detect(*gfile, state, given)) {
        if (!state.refusal.empty()) return fail(gfile, "%s", given + ": " + state.refusal);
        return fail(gfile, "Error opening: %s", given);
      }
      gfile->file_size = orxfilesize(gfile->name);
      if (gfile->source_bits == 0) gfile->source_bits = 8;
    }
    if (gfile->source_frame_count == 0 || gfile->source_width == 0 || gfile->source_height == 0)
      return fail(gfile, "Error opening: %s", given);

    // Frame range.
    const uint32_t N = gfile->source_frame_count;
    // For N=100 with first 0 and last 0, frames 1 to 100 are used, which is 100 frames. First 80
    // with last 50 gives a count of 1, because last is raised to first. Both ends are capped at N.
    uint32_t first = uint32_t(std::max(first_frame, 1));
    uint32_t last = last_frame > 0 ? uint32_t(last_frame) : 16777215u;
    first = std::min(first, N);
    last = std::min(last, N);
    state.first_index = first - 1;
    gfile->frame_count = std::max(last, first) - first + 1;

    // Geometry.
    if (!scaled_size(output_width, output_height, gfile->source_width, gfile->source_height,
                     is_list ? 0 : flags, gfile->scaled_width, gfile->scaled_height))
      return fail(gfile, "Error opening: %s", given);
    if (canvas_width < 0 || canvas_height < 0 || canvas_width > int32_t(kMaxSide) ||
        canvas_height > int32_t(kMaxSide))
      return fail(gfile, "Error opening: %s", given);
    gfile->canvas_width = canvas_width ? uint32_t(canvas_width) : gfile->scaled_width;
    gfile->canvas_height = canvas_height ? uint32_t(canvas_height) : gfile->scaled_height;
    // Rows are padded to a multiple of 4 pixels. A canvas 321 wide gives 324 pixels, which is 1296
    // bytes at 32 bits.
    const uint32_t padded = (gfile->canvas_width + 3) & ~3u;
    gfile->output_pitch = gfile->output_32bit ? padded * 4 : padded;
    apply_placement(*gfile);
    // The caller's limits: the frame as the file holds it, scaled and on
    // the canvas, and the buffers for all three.
    if (over_limits(state, gfile->source_width, gfile->source_height, frame_memory(*gfile)) ||
        over_limits(state, gfile->scaled_width, gfile->scaled_height, 0) ||
        over_limits(state, gfile->canvas_width, gfile->canvas_height, 0))
      return fail(gfile, "%s", given + ": " + state.refusal);
    // A single file is worked at its own depth unless it is scaled, which needs 32 bits. A list
    // keeps the largest depth of its entries.
    if (!is_list) {
      gfile->working_bits = gfile->source_bits;
      if (gfile->scaled_width != gfile->source_width ||
          gfile->scaled_height != gfile->source_height)
        gfile->working_bits = 32;
    }
    gfile->frame_bits = gfile->source_bits;

    // Rates.
    reduce(gfile->source_rate_num, gfile->source_rate_den);
    // A source with no known rate is taken as 15 frames a second.
    if (gfile->source_rate_num == 0 || gfile->source_rate_den == 0) {
      gfile->source_rate_num = 15;
      gfile->source_rate_den = 1;
    }
    if (state.read_num && state.read_den) {
      gfile->read_rate_num = uint32_t(state.read_num);
      gfile->read_rate_den = uint32_t(state.read_den);
    } else {
      gfile->read_rate_num = gfile->source_rate_num;
      gfile->read_rate_den = gfile->source_rate_den;
    }
    reduce(gfile->read_rate_num, gfile->read_rate_den);
    const uint32_t F = gfile->frame_count;
    uint64_t count = 0;
    // The count is F * on * read_den / (od * read_num). For example, 100 frames read at 25/1 and
    // output at 30/1 give 120. When this rounds to 0 (1 frame, 25/1 to 1/1), the read rate and F
    // are used instead.
    if (state.out_num && state.out_den) {
      uint32_t on = uint32_t(state.out_num), od = uint32_t(state.out_den);
      reduce(on, od);
      count = scale_count(F, uint64_t(on) * gfile->read_rate_den, 1,
                          uint64_t(od) * gfile->read_rate_num);
      if (count) {
        gfile->output_rate_num = on;
        gfile->output_rate_den = od;
      }
    }
    if (!count) {
      gfile->output_rate_num = gfile->read_rate_num;
      gfile->output_rate_den = gfile->read_rate_den;
      count = F;
    }
    gfile->output_frame_count = uint32_t(std::clamp<uint64_t>(count, 1, UINT32_MAX));
    // The period is in 10-microsecond units and made negative. A rate of 30/1 gives 100000/30 =
    // 3333, stored as -3333.
    const int64_t period = int64_t(100000) * gfile->output_rate_den / gfile->output_rate_num;
    gfile->output_period = int32_t(-std::min<int64_t>(period, INT32_MAX));

    return gfile;
  } catch (const std::bad_alloc&) {
    return fail(gfile, "Out of memory opening: %s", given);
  } catch (const DecodeFault&) {
    return fail(gfile, "Error opening: %s", given);
  }
}
