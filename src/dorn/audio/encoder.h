// Encoding 16-bit PCM into the transform audio coding, one frame at a time.
// Decoded frames overlap by V bytes, so each frame needs B - V new bytes
// behind the V kept from the last one; the first frame takes a whole B
// bytes, so the decoded stream lines up with the input sample for sample
// (no leading silence), and the last frames say how much of them is sound,
// so a caller can cut the decoded stream to the input's exact length.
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
// B bytes for the first frame, B - V after it.
std::span<uint8_t> encoder_input(Encoder* encoder);

struct EncodedFrame {
  std::span<const uint8_t> bytes;  // the coded frame, a multiple of 4 bytes
  uint32_t pcm_bytes = 0;          // B - V: the PCM the decoder makes of it
  // How much of that PCM is the input's sound: pcm_bytes, except in the
  // frames after the input ended short (then what is left, maybe 0).
  uint32_t sound_bytes = 0;
};
// Encodes the input area; bytes beyond `supplied` count as silence, and a
// frame supplied short marks where the sound ends (a later full frame
// takes that back). quality: 0 (finest) to 99 (smallest).
EncodedFrame encoder_frame(Encoder* encoder, int quality, size_t supplied);

// Bytes of sound taken in but not yet covered by a frame's sound_bytes: a
// caller whose input has run out encodes frames with nothing supplied
// until this is 0.
uint64_t encoder_pending(const Encoder* encoder);

}  // namespace dorn::audio
