// The private state behind a Dorn handle: the public record first, then
// the layout, the source of the bytes, the plane sets and the tracks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dorn/dorn_layout.h"
#include "dorn/reader/reader.h"
#include "dorn/track_audio.h"
#include "dorn/video/video_decode.h"
#include "orxutil/dorn.h"

namespace dorn {

struct OpenTrack {
  uint32_t index = 0;               // in the file's track tables
  TrackDecoder* decoder = nullptr;  // null: packets are skipped
  std::vector<uint8_t> pcm;         // one frame's decoded audio
  uint32_t pcm_bytes = 0;           // decoded for the current frame
};

struct DornRecord {
  Dorn pub{};
  Layout layout;
  uint32_t mode = 0;      // doubling mode used (0-5)
  uint32_t switches = 0;  // decoder switches

  // Where the bytes come from: a reader, or memory (the caller's image or
  // the whole file read at open).
  std::unique_ptr<reader::Reader> reader;
  const uint8_t* memory = nullptr;
  std::vector<uint8_t> owned_memory;
  std::vector<uint8_t> frame_buffer;  // the largest frame, for reads

  // Two plane sets (one when every frame is a key frame).
  uint32_t pitch = 0, rows = 0;  // luminance buffers: sides raised to 16
  std::vector<uint8_t> plane_memory[2];
  PlaneSet sets[2];
  int shown = 0;  // the set holding the picture decoded last
  std::vector<uint8_t> block_map;
  VideoDecoder* video = nullptr;

  std::vector<OpenTrack> tracks;
  uint32_t decoded_through = 0;  // frame stepped through last; 0: none
  bool warned = false;
};

inline DornRecord* record_of(Dorn* dorn) { return reinterpret_cast<DornRecord*>(dorn); }
inline const DornRecord* record_of(const Dorn* dorn) {
  return reinterpret_cast<const DornRecord*>(dorn);
}

// The bytes of data [offset, offset + count): from memory or through the
// reader into the frame buffer. Empty when they cannot all be had.
std::span<const uint8_t> frame_bytes(DornRecord& record, uint64_t offset, uint32_t count);

// Walks a frame's audio packets, one per track of the file, decoding the
// opened tracks; sets where the video data start. False when a packet runs
// past the frame.
bool take_audio(DornRecord& record, std::span<const uint8_t> frame, size_t& video_start);

// Decodes only the audio packets of frame `number` (1-based), for readers
// of the sound alone; the planes and the stepping stay as they are.
bool decode_frame_audio(DornRecord& record, uint32_t number);

// Decodes frame `number` (1-based) into the planes; true when the picture
// was decoded.
bool decode_frame(DornRecord& record, uint32_t number);

}  // namespace dorn
