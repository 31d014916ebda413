#include "dorn/dorn_layout.h"

#include <new>

namespace dorn {

namespace {

thread_local OpenError last_error = OpenError::none;

}  // namespace

DornFileLimits limits_from(const DornLimits& given) {
  DornFileLimits limits;
  if (given.max_side) limits.max_side = given.max_side;
  if (given.max_area) limits.max_area = given.max_area;
  if (given.max_frames) limits.max_frames = given.max_frames;
  if (given.max_tracks) limits.max_tracks = given.max_tracks;
  if (given.max_frame_bytes) limits.max_frame_bytes = given.max_frame_bytes;
  if (given.max_audio_bytes) limits.max_audio_bytes = given.max_audio_bytes;
  return limits;
}

OpenError read_layout(const ReadAt& read, uint64_t data_size, const DornFileLimits& limits,
                      uint32_t doubling_override, Layout& out) {
  uint8_t head[kHeaderBytes];
  if (data_size < kHeaderBytes || !read(0, head)) return OpenError::short_header;
  if (head[0] != 'D' || head[1] != 'R' || head[2] != 'N' || head[3] < 'f' || head[3] > 'i')
    return OpenError::bad_magic;
  out.revision = char(head[3]);
  out.frame_count = le32(head + 8);
  out.largest_frame = le32(head + 12);
  const uint32_t index_frames = le32(head + 16);
  out.width = le32(head + 20);
  out.height = le32(head + 24);
  out.rate_num = le32(head + 28);
  out.rate_den = le32(head + 32);
  out.video_flags = le32(head + 36);
  const uint32_t track_count = le32(head + 40);

  if (out.frame_count == 0) return OpenError::no_frames;
  if (out.width == 0) return OpenError::zero_width;
  if (out.height == 0) return OpenError::zero_height;
  const uint32_t mode =
      doubling_override == DORN_DOUBLING_FILE ? doubling_mode(out.video_flags) : doubling_override;
  const uint64_t shown_width = uint64_t(out.width) << (doubles_width(mode) ? 1 : 0);
  const uint64_t shown_height = uint64_t(out.height) << (doubles_height(mode) ? 1 : 0);
  if (shown_width > limits.max_side || shown_height > limits.max_side ||
      shown_width * shown_height > limits.max_area)
    return OpenError::too_large;
  if (out.rate_num == 0 || out.rate_den == 0) return OpenError::zero_rate;
  if (out.frame_count > limits.max_frames) return OpenError::too_many_frames;
  // The index may be longer than the frames written so far, never shorter.
  if (index_frames < out.frame_count) return OpenError::index_short;
  if (track_count > limits.max_tracks) return OpenError::too_many_tracks;
  if (out.largest_frame == 0 || out.largest_frame > limits.max_frame_bytes)
    return OpenError::largest_frame_bad;

  // Only the entries of the frames present are read.
  const uint64_t tables_bytes = 12 * uint64_t(track_count);
  const uint64_t index_bytes = 4 * (uint64_t(out.frame_count) + 1);
  const uint64_t tables_end = kHeaderBytes + tables_bytes + 4 * (uint64_t(index_frames) + 1);
  if (tables_end > data_size) return OpenError::tables_past_end;

  std::vector<uint8_t> tables;
  try {
    tables.resize(size_t(tables_bytes + index_bytes));
    out.tracks.resize(track_count);
    out.offsets.resize(size_t(out.frame_count) + 1);
    out.key.resize(out.frame_count);
  } catch (const std::bad_alloc&) {
    return OpenError::out_of_memory;
  }
  if (!read(kHeaderBytes, tables)) return OpenError::tables_past_end;

  const uint8_t* p = tables.data();
  for (uint32_t t = 0; t < track_count; ++t) {
    Track& track = out.tracks[t];
    track.max_audio_bytes = le32(p + 4 * t);
    track.format = le32(p + 4 * (track_count + t));
    track.id = le32(p + 4 * (2 * track_count + t));
    if (track_has_sound(track.format) && track.max_audio_bytes > limits.max_audio_bytes)
      return OpenError::audio_size_bad;
  }
  const uint8_t* index = p + tables_bytes;
  out.all_key = true;
  for (uint32_t i = 0; i <= out.frame_count; ++i) {
    const uint32_t entry = le32(index + 4 * uint64_t(i));
    out.offsets[i] = entry & ~1u;
    if (i < out.frame_count) {
      out.key[i] = entry & 1;
      if (!out.key[i]) out.all_key = false;
    }
    if (i == 0) {
      if (out.offsets[0] < tables_end) return OpenError::index_before_data;
      continue;
    }
    // A frame holds at least its packets' size words or some video data:
    // an empty or backward frame is damage, not a frame.
    if (out.offsets[i] <= out.offsets[i - 1]) return OpenError::index_not_increasing;
    if (out.offsets[i] > data_size) return OpenError::frame_past_end;
    if (out.offsets[i] - out.offsets[i - 1] > out.largest_frame) return OpenError::frame_too_large;
  }
  return OpenError::none;
}

const char* open_error_text(OpenError error) {
  switch (error) {
    case OpenError::none:
      return "";
    case OpenError::cannot_open:
      return "Error opening file.";
    case OpenError::no_frames:
      return "The file doesn't contain any compressed frames yet.";
    case OpenError::out_of_memory:
      return "Out of memory.";
    default:
      return "Not a Dorn file.";
  }
}

const char* open_reason_text(OpenError error) {
  switch (error) {
    case OpenError::none:
      return "";
    case OpenError::cannot_open:
      return "cannot be opened";
    case OpenError::short_header:
      return "shorter than a header";
    case OpenError::bad_magic:
      return "magic is not DRN with a revision f to i";
    case OpenError::no_frames:
      return "frame count is 0";
    case OpenError::zero_width:
      return "width is 0";
    case OpenError::zero_height:
      return "height is 0";
    case OpenError::too_large:
      return "picture is larger than the limits";
    case OpenError::zero_rate:
      return "frame rate has a 0";
    case OpenError::too_many_frames:
      return "more frames than the limit";
    case OpenError::index_short:
      return "index holds fewer entries than frames";
    case OpenError::too_many_tracks:
      return "more audio tracks than the limit";
    case OpenError::tables_past_end:
      return "track tables or index run past the end";
    case OpenError::largest_frame_bad:
      return "largest frame size is 0 or beyond the limit";
    case OpenError::audio_size_bad:
      return "audio size of a track is beyond the limit";
    case OpenError::index_not_increasing:
      return "frame index does not increase";
    case OpenError::index_before_data:
      return "first frame starts inside the tables";
    case OpenError::frame_past_end:
      return "frame runs past the end";
    case OpenError::frame_too_large:
      return "frame is larger than the largest frame";
    case OpenError::out_of_memory:
      return "out of memory";
  }
  return "";
}

void set_last_open_error(OpenError error) { last_error = error; }

}  // namespace dorn

extern "C" ORX_API const char* DornOpenError(void) {
  return dorn::open_error_text(dorn::last_error);
}

extern "C" ORX_API const char* DornOpenReason(void) {
  return dorn::open_reason_text(dorn::last_error);
}
