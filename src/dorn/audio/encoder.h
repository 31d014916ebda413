// Encoding 16-bit PCM into the transform audio coding, one frame at a time.
// Each frame takes B - V new bytes behind the V bytes kept from the last,
// so the decoded stream is the input delayed by V bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dorn/audio/params.h"

namespace dorn::audio {

struct Encoder;

// Null when the rate is 0, the channel count is not 1 or 2, or memory is short.
Encoder* encoder_create(uint32_t rate, uint32_t channels, bool per_channel);
void encoder_destroy(Encoder* encoder);
const Params& encoder_params(const Encoder* encoder);

// Where the next frame's new PCM goes (16-bit little-endian, interleaved):
// B - V bytes.
std::span<uint8_t> encoder_input(Encoder* encoder);

struct EncodedFrame {
  std::span<const uint8_t> bytes;  // the coded frame, a multiple of 4 bytes
  uint32_t pcm_bytes = 0;          // B - V: the PCM it stands for
};
// Encodes the input area; bytes beyond `supplied` count as silence.
// quality: 0 (finest) to 99.
EncodedFrame encoder_frame(Encoder* encoder, int quality, size_t supplied);

}  // namespace dorn::audio
