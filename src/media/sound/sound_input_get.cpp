// SFileGet and SFileReset: source sample frames through the refill buffer,
// converted to the output rate (averaging down, linear interpolation up
// with 10 fraction bits), sample size and channel count.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/sound/sound_input.h"

namespace media::sound {

namespace {

// Makes at least one source sample frame available in the buffer. False at
// the end of the data.
bool fill(SFile& sfile, SFileState& state) {
  const uint32_t frame_bytes = sfile.source_frame_bytes;
  uint32_t held = sfile.buffer_end - sfile.buffer_cursor;
  if (held >= frame_bytes) return true;
  uint8_t* buffer = state.buffer.data();
  std::memmove(buffer, buffer + sfile.buffer_cursor, held);
  sfile.buffer_cursor = 0;
  uint64_t want = std::min<uint64_t>(sfile.buffer_size - held, sfile.bytes_remaining);
  uint64_t got = 0;
  while (got < want && !state.source_done) {
    const uint64_t n = state.source->read(buffer + held + got, want - got);
    if (n == 0) {
      // An empty read ends the data, whatever the header promised.
      state.source_done = true;
      break;
    }
    got += n;
  }
  sfile.bytes_remaining -= got;
  if (state.source_done) sfile.bytes_remaining = 0;
  sfile.buffer_end = held + uint32_t(got);
  return sfile.buffer_end >= frame_bytes;
}

struct Pair {
  int32_t left = 0, right = 0;
};

// One source sample frame as signed 16-bit values.
bool read_frame(SFile& sfile, SFileState& state, Pair& pair) {
  if (!fill(sfile, state)) return false;
  const uint8_t* at = state.buffer.data() + sfile.buffer_cursor;
  if (sfile.source_bits == 16) {
    pair.left = int16_t(uint16_t(at[0] | at[1] << 8));
    pair.right = sfile.source_channels == 2 ? int16_t(uint16_t(at[2] | at[3] << 8)) : pair.left;
  } else {
    pair.left = (int32_t(at[0]) - 128) * 256;
    pair.right = sfile.source_channels == 2 ? (int32_t(at[1]) - 128) * 256 : pair.left;
  }
  sfile.buffer_cursor += sfile.source_frame_bytes;
  ++sfile.input_frames_read;
  ++state.frames_read;
  return true;
}

void write_frame(const SFile& sfile, uint8_t* out, Pair pair) {
  int32_t values[2] = {pair.left, pair.right};
  if (sfile.output_channels == 1) values[0] = (pair.left + pair.right) / 2;
  for (uint32_t c = 0; c < sfile.output_channels; ++c) {
    const int32_t v = values[c];
    if (sfile.output_bits == 16) {
      *out++ = uint8_t(v);
      *out++ = uint8_t(uint32_t(v) >> 8);
    } else {
      *out++ = uint8_t(v / 256 + 128);
    }
  }
}

// Output frame `k` of an output rate above the source rate begins source
// frame i when k = output rate x i / source rate.
uint64_t boundary(const SFile& sfile, uint64_t i) {
  return uint64_t((unsigned __int128)sfile.output_rate * i / sfile.source_rate);
}

// Steps the interpolation onto the next source frame: it becomes the
// current value and the following one is read ahead. False at the end.
bool advance_up(SFile& sfile, SFileState& state) {
  if (state.up_exhausted) return false;
  const Pair current{sfile.next_left, sfile.next_right};
  ++state.up_index;
  sfile.position_left = current.left * 1024;
  sfile.position_right = current.right * 1024;
  Pair next;
  if (read_frame(sfile, state, next)) {
    sfile.next_left = next.left;
    sfile.next_right = next.right;
  } else {
    state.up_exhausted = true;  // the last frame holds to the end of its share
  }
  const int64_t span = int64_t(boundary(sfile, uint64_t(state.up_index) + 1) - state.produced);
  sfile.step_left =
      int32_t((int64_t(sfile.next_left) - current.left) * 1024 / std::max<int64_t>(span, 1));
  sfile.step_right =
      int32_t((int64_t(sfile.next_right) - current.right) * 1024 / std::max<int64_t>(span, 1));
  return true;
}

// The next output sample frame in `pair`; false at the end of the data.
bool produce(SFile& sfile, SFileState& state, Pair& pair) {
  if (sfile.output_rate == sfile.source_rate) return read_frame(sfile, state, pair);
  if (sfile.output_rate < sfile.source_rate) {
    // Average the source frames up to this output frame's share (at least one).
    const uint64_t wanted = state.produced + 1;
    int64_t left = 0, right = 0, count = 0;
    do {
      Pair frame;
      if (!read_frame(sfile, state, frame)) break;
      left += frame.left;
      right += frame.right;
      ++count;
    } while (uint64_t((unsigned __int128)sfile.output_rate * state.frames_read /
                      sfile.source_rate) < wanted);
    if (count == 0) return false;
    pair = {int32_t(left / count), int32_t(right / count)};
    return true;
  }
  if (!state.started) {
    state.started = true;
    Pair first;
    if (!read_frame(sfile, state, first)) return false;
    sfile.next_left = first.left;
    sfile.next_right = first.right;
    state.up_index = -1;
  }
  if (state.produced == boundary(sfile, uint64_t(state.up_index + 1)) && !advance_up(sfile, state))
    return false;
  pair = {sfile.position_left >> 10, sfile.position_right >> 10};
  sfile.position_left += sfile.step_left;
  sfile.position_right += sfile.step_right;
  return true;
}

void report_progress(SFile& sfile) {
  if (!sfile.status) return;
  const uint64_t total = sfile.bytes_total;
  const uint64_t done = total - std::min(total, sfile.bytes_remaining);
  // Nothing to read counts as all of it read.
  const int percent = total == 0 ? 100 : int((unsigned __int128)done * 100 / total);
  char text[64];
  std::snprintf(text, sizeof text, "Processing sound data (%i%%)...", percent);
  report(sfile,
         sfile.input_frames_read == 0 && sfile.output_frames_produced == 0 ? kStatusFirstProgress
                                                                           : kStatusProgress,
         text);
}

}  // namespace

}  // namespace media::sound

using namespace media::sound;

extern "C" ORX_API uint32_t SFileGet(SFile* sfile, void* destination, uint32_t bytes) {
  if (!sfile || !destination || sfile->output_frame_bytes == 0) return 0;
  SFileState& state = state_of(sfile);
  report_progress(*sfile);
  const uint32_t frame_bytes = sfile->output_frame_bytes;
  bytes = bytes / frame_bytes * frame_bytes;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  try {
    if (state.is_list) {
      done = list_get(*sfile, out, bytes);
      sfile->output_frames_produced += done / frame_bytes;
      return done;
    }
    while (done < bytes && !sfile->end_of_data) {
      Pair pair;
      if (!produce(*sfile, state, pair)) {
        sfile->end_of_data = 1;
        break;
      }
      write_frame(*sfile, out + done, pair);
      done += frame_bytes;
      ++state.produced;
      ++sfile->output_frames_produced;
    }
  } catch (const std::bad_alloc&) {
    sfile->end_of_data = 1;  // a decoded chunk that does not fit in memory ends the sound
  }
  return done;
}

extern "C" ORX_API void SFileReset(SFile* sfile) {
  if (!sfile) return;
  SFileState& state = state_of(sfile);
  sfile->bytes_remaining = sfile->bytes_total;
  sfile->end_of_data = sfile->bytes_total == 0;
  sfile->buffer_end = sfile->buffer_cursor = 0;
  sfile->input_frames_read = sfile->output_frames_produced = 0;
  sfile->position_left = sfile->position_right = sfile->step_left = sfile->step_right = 0;
  sfile->next_left = sfile->next_right = 0;
  state.started = state.source_done = state.up_exhausted = false;
  state.frames_read = state.produced = 0;
  state.up_index = -1;
  if (state.is_list) {
    list_reset(*sfile);
  } else if (state.source) {
    state.source->reset();
  }
}
