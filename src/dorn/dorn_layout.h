// The layout of a Dorn file: header, track tables and frame index, read and
// checked in one place before anything else trusts them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "orxutil/dorn.h"
#include "util/bytes.h"

namespace dorn {

inline constexpr uint32_t kHeaderBytes = 44;

// Little-endian fields of the file (util/bytes.h).
using util::le32;

enum class OpenError {
  none,
  cannot_open,   // the source cannot be opened or is not seekable
  short_header,  // fewer than 44 bytes
  bad_magic,     // not "DRN" and a revision 'f' to 'i'
  no_frames,     // frame count 0: a file still being written
  zero_width,
  zero_height,
  too_large,  // a shown side or area beyond the limits
  zero_rate,  // rate numerator or denominator 0
  too_many_frames,
  index_short,  // the index holds fewer entries than frames + 1
  too_many_tracks,
  tables_past_end,    // track tables or index run past the end of the file
  largest_frame_bad,  // largest frame 0 or beyond the limit
  audio_size_bad,     // a track with sound claims more decoded bytes than the limit
  index_not_increasing,
  index_before_data,  // the first frame starts inside the tables
  frame_past_end,     // the last frame ends past the end of the file
  frame_too_large,    // a frame larger than the recorded largest frame
  out_of_memory,
};

// One of the four texts callers see.
const char* open_error_text(OpenError error);
// The field that failed, for DornOpenReason.
const char* open_reason_text(OpenError error);
void set_last_open_error(OpenError error);

struct DornFileLimits {
  uint32_t max_side = 32768;
  uint64_t max_area = uint64_t(1) << 28;
  uint32_t max_frames = 1u << 24;
  uint32_t max_tracks = 64;
  uint32_t max_frame_bytes = 256u << 20;
  uint32_t max_audio_bytes = 16u << 20;
};

// The caller's limits, 0 fields taking the defaults.
DornFileLimits limits_from(const DornLimits& given);

struct Track {
  uint32_t max_audio_bytes = 0;
  uint32_t format = 0;
  uint32_t id = 0;
};

struct Layout {
  char revision = 0;
  uint32_t frame_count = 0;
  uint32_t largest_frame = 0;
  uint32_t width = 0, height = 0;  // as stored, before doubling
  uint32_t rate_num = 0, rate_den = 0;
  uint32_t video_flags = 0;
  std::vector<Track> tracks;
  std::vector<uint64_t> offsets;  // frame_count + 1 increasing file offsets
  std::vector<uint8_t> key;       // frame_count flags
  bool all_key = false;
};

// The doubling mode in a set of video flags and what it does to the sides.
inline uint32_t doubling_mode(uint32_t flags) { return (flags >> 28) & 7; }
inline bool doubles_height(uint32_t mode) {
  return mode == 1 || mode == 2 || mode == 4 || mode == 5;
}
inline bool doubles_width(uint32_t mode) { return mode >= 3 && mode <= 5; }

// A track carries sound when it is coded one of the two ways and has a rate.
inline bool track_has_sound(uint32_t format) {
  return (format & (DORN_AUDIO_DCT | DORN_AUDIO_DFT)) && (format & DORN_AUDIO_RATE_MASK);
}

// Reads `out.size()` bytes at `offset` of the Dorn data; false when short.
using ReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// Reads and checks the header, tables and index of a source of `data_size`
// bytes. `doubling` is the mode the picture will be shown with (the
// file's or an override): the limits apply to the shown size.
OpenError read_layout(const ReadAt& read, uint64_t data_size, const DornFileLimits& limits,
                      uint32_t doubling_override, Layout& out);

}  // namespace dorn
