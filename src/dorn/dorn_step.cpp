// Decoding the current frame, stepping and going to a frame.
#include <algorithm>
#include <cstring>

#include "dorn/dorn_record.h"

namespace dorn {

namespace {

OpenTrack* opened(DornRecord& r, uint32_t index) {
  for (OpenTrack& track : r.tracks)
    if (track.index == index) return &track;
  return nullptr;
}

}  // namespace

// Walks the frame's audio packets, one per track of the file, decoding the
// opened tracks that have a decoder and stepping over the others by their
// size. Returns where the video data start, or false when a packet runs
// past the frame.
bool take_audio(DornRecord& r, std::span<const uint8_t> frame, size_t& video_start) {
  size_t at = 0;
  for (uint32_t t = 0; t < r.layout.tracks.size(); ++t) {
    if (frame.size() - at < 4) return false;
    const uint32_t size = le32(frame.data() + at);
    at += 4;
    if (size > frame.size() - at) return false;
    OpenTrack* track = opened(r, t);
    if (track) track->pcm_bytes = 0;
    if (track && track->decoder && size >= 4) {
      // The packet's PCM count is bounded by the track's buffer: a larger
      // claim is damage and the packet is dropped.
      const uint32_t pcm = le32(frame.data() + at);
      if (pcm <= track->pcm.size())
        track->pcm_bytes = uint32_t(track_decoder_decode(
            track->decoder, frame.subspan(at + 4, size - 4), std::span(track->pcm).first(pcm)));
    }
    at += size;
  }
  video_start = at;
  return true;
}

std::span<const uint8_t> frame_bytes(DornRecord& r, uint64_t offset, uint32_t count) {
  if (r.memory) return {r.memory + offset, count};
  if (count > r.frame_buffer.size()) return {};
  std::span<uint8_t> out(r.frame_buffer.data(), count);
  if (reader::reader_read(*r.reader, int64_t(offset), out) != count) return {};
  return out;
}

bool decode_frame_audio(DornRecord& r, uint32_t number) {
  if (number < 1 || number > r.layout.frame_count) return false;
  const uint64_t start = r.layout.offsets[number - 1];
  const uint32_t count = uint32_t(r.layout.offsets[number] - start);
  const std::span<const uint8_t> frame = frame_bytes(r, start, count);
  for (OpenTrack& track : r.tracks) track.pcm_bytes = 0;
  if (frame.size() != count) {
    r.pub.read_failed = 1;
    return false;
  }
  size_t video_start = 0;
  return take_audio(r, frame, video_start);
}

bool decode_frame(DornRecord& r, uint32_t number) {
  Dorn& p = r.pub;
  const uint64_t start = r.layout.offsets[number - 1];
  // The layout checked that every frame fits the largest frame.
  const uint32_t count = uint32_t(r.layout.offsets[number] - start);
  const std::span<const uint8_t> frame = frame_bytes(r, start, count);
  ++p.frames_read;
  p.frame_bytes = count;
  // Stepping goes on from here even when this frame fails: the next
  // frames are built on whatever the planes hold, as they would be after a
  // decoded frame.
  r.decoded_through = number;
  if (frame.size() != count) {
    p.read_failed = 1;
    return false;
  }
  size_t video_start = 0;
  if (!take_audio(r, frame, video_start)) {
    ++p.frames_rejected;
    return false;
  }
  if (!r.video) return false;
  const int target = r.layout.all_key ? r.shown : 1 - r.shown;
  std::fill(r.block_map.begin(), r.block_map.end(), uint8_t(0));
  const FrameStatus status = video_decode_frame(r.video, frame.subspan(video_start), r.sets[target],
                                                r.sets[r.shown], r.block_map);
  if (status != FrameStatus::decoded) {
    // The planes keep showing the last good picture.
    ++p.frames_rejected;
    return false;
  }
  r.shown = target;
  return true;
}

}  // namespace dorn

extern "C" ORX_API int DornDecodeFrame(Dorn* dorn) {
  if (!dorn) return 0;
  try {
    return dorn::decode_frame(*dorn::record_of(dorn), dorn->current_frame) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" ORX_API void DornNextFrame(Dorn* dorn) {
  if (dorn && dorn->current_frame < dorn->frame_count) ++dorn->current_frame;
}

extern "C" ORX_API void DornGotoFrame(Dorn* dorn, int64_t frame, uint32_t flags) {
  if (!dorn) return;
  dorn::DornRecord& r = *dorn::record_of(dorn);
  const uint32_t target = uint32_t(std::clamp<int64_t>(frame, 1, dorn->frame_count));
  // A jump breaks the audio: no decoder may cross-fade the new frame with
  // the tail of the one it was on.
  for (dorn::OpenTrack& track : r.tracks) track_decoder_reset(track.decoder);
  if ((flags & DORN_GOTO_EXACT) == DORN_GOTO_EXACT) {
    dorn->current_frame = target;
    return;
  }
  // The nearest key frame at or before the target (frame 1 always serves),
  // or on from the frame decoded last when no key frame lies between.
  uint32_t start = target;
  while (start > 1 && !r.layout.key[start - 1]) --start;
  if (r.decoded_through >= start && r.decoded_through < target) start = r.decoded_through + 1;
  try {
    for (uint32_t f = start; f < target; ++f) {
      dorn->current_frame = f;
      dorn::decode_frame(r, f);
    }
  } catch (...) {
  }
  dorn->current_frame = target;
}
