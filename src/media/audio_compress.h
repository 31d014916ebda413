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

}  // namespace media::sound
