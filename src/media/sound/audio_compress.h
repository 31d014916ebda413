// The private side of the audio compression stream: the level tables, the
// stream filler and the Glinter delta coding of one buffer.
#pragma once

#include <cstdint>
#include <span>

#include "orxutil/sfile.h"

namespace media::sound {

struct LevelSettings {
  uint32_t quality = 0;  // level mod 100
  uint32_t mask = 0;
  uint32_t threshold = 0;
};

// The delta mask and error threshold of a compression level for 8-bit or
// 16-bit sound.
LevelSettings level_settings(int32_t level, bool sixteen_bits);

// Fills `out` (whole frames) from the stream: lead-in silence, sound, loops,
// silence padding, repeats. Returns the bytes produced.
uint64_t fill_from_stream(CSFile& stream, std::span<uint8_t> out);

// Writes the coded sound of `pcm` (whole sample frames) through the
// stream's four encoders: header bits, trees, first frame, codes.
void code_buffer(CSFile& stream, std::span<const uint8_t> pcm);

// The transform coding (audio_compress_transform.cpp): the stream's
// encoder (null when the format has none or memory is short), and one chunk
// of whole coded frames for `request` bytes of sound.
void* create_transform_stream(uint32_t rate, uint32_t channels, bool per_channel);
void destroy_transform_stream(void* stream);
void put_transform_chunk(CSFile& stream, uint64_t request);

}  // namespace media::sound
