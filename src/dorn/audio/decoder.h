// Decoding the transform audio coding: one coded frame at a time into
// 16-bit interleaved PCM, overlapping each frame with the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dorn/audio/params.h"

namespace dorn::audio {

struct Decoder;

constexpr uint32_t kPerChannel = 1;  // flags bit 0: each channel coded with the DCT

// Null when the rate is 0, the channel count is not 1 or 2, or memory is short.
Decoder* decoder_create(uint32_t rate, uint32_t channels, uint32_t flags);
void decoder_destroy(Decoder* decoder);
const Params& decoder_params(const Decoder* decoder);
// Forgets the overlap: the next frame is decoded as the first one.
void decoder_reset(Decoder* decoder);

struct DecodedFrame {
  std::span<const uint8_t> pcm;  // B - V bytes, 16-bit little-endian
  size_t used = 0;               // bytes of input the frame took
  bool ok = false;               // false: the frame ran past the input
};
// Decodes the frame at the start of `in`. A frame that runs past `in`
// yields silence, takes all of `in` and leaves the decoder reset.
DecodedFrame decoder_frame(Decoder* decoder, std::span<const uint8_t> in);

// Decodes frames from `in` until `pcm` is full or `in` is used up; the last
// frame's output is cut to what fits. Returns the bytes written; `damaged`
// is set when a frame ran past the input.
size_t decoder_fill(Decoder* decoder, std::span<const uint8_t> in, std::span<uint8_t> pcm,
                    bool* damaged);

}  // namespace dorn::audio
