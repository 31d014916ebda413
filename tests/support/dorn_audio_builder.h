// Coded audio for test animations: 16-bit PCM encoded with the transform
// coding and cut into one packet per animation frame. Each packet holds
// whole coded frames, as many as keep the decoded total at or just past the
// frame's share of the sound, and announces what they decode to.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dorn/audio/decoder.h"
#include "dorn/audio/encoder.h"

namespace glint::test {

struct CodedTrack {
  std::vector<std::vector<uint8_t>> frames;  // per animation frame: the coded frames
  std::vector<uint32_t> pcm_bytes;           // per animation frame: what they decode to
  std::vector<uint8_t> decoded;              // the whole track as the decoder gives it
  uint32_t largest = 0;                      // largest pcm_bytes
};

inline CodedTrack code_track(const std::vector<uint8_t>& pcm, uint32_t rate, uint32_t channels,
                             bool per_channel, int quality, uint32_t frames, uint64_t share_bytes) {
  CodedTrack out;
  dorn::audio::Encoder* enc = dorn::audio::encoder_create(rate, channels, per_channel);
  dorn::audio::Decoder* dec =
      dorn::audio::decoder_create(rate, channels, per_channel ? dorn::audio::kPerChannel : 0);
  uint64_t fed = 0, produced = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    std::vector<uint8_t> coded;
    uint32_t count = 0;
    while (produced < (f + 1) * share_bytes) {
      const std::span<uint8_t> area = dorn::audio::encoder_input(enc);
      size_t n = 0;
      for (; n < area.size() && fed < pcm.size(); ++n) area[n] = pcm[fed++];
      const dorn::audio::EncodedFrame e = dorn::audio::encoder_frame(enc, quality, n);
      coded.insert(coded.end(), e.bytes.begin(), e.bytes.end());
      const dorn::audio::DecodedFrame d = dorn::audio::decoder_frame(dec, e.bytes);
      out.decoded.insert(out.decoded.end(), d.pcm.begin(), d.pcm.end());
      count += e.pcm_bytes;
      produced += e.pcm_bytes;
    }
    out.frames.push_back(std::move(coded));
    out.pcm_bytes.push_back(count);
    out.largest = std::max(out.largest, count);
  }
  dorn::audio::encoder_destroy(enc);
  dorn::audio::decoder_destroy(dec);
  return out;
}

// 16-bit PCM of a sine per channel (440 Hz left, 660 Hz right).
inline std::vector<uint8_t> tone_pcm(uint32_t rate, uint32_t channels, uint64_t sample_frames,
                                     double amplitude = 12000) {
  std::vector<uint8_t> pcm;
  for (uint64_t i = 0; i < sample_frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double f = c ? 660 : 440;
      const auto v = uint16_t(int16_t(
          std::lround(amplitude * std::sin(2 * std::numbers::pi * f * double(i) / double(rate)))));
      pcm.push_back(uint8_t(v));
      pcm.push_back(uint8_t(v >> 8));
    }
  }
  return pcm;
}

}  // namespace glint::test
