// The parameters of one coded stream, fixed by sample rate, channel count
// and the per-channel flag, shared by the decoder and the encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace dorn::audio {

struct Params {
  uint32_t rate = 0;             // samples per second per channel
  uint32_t channels = 0;         // 1 or 2
  bool per_channel = false;      // each channel coded on its own (DCT), else interleaved (real DFT)
  uint32_t n0 = 0;               // frame length per channel: 512, 1024 or 2048
  uint32_t n = 0;                // coefficients per coded channel
  uint32_t coded = 0;            // coded channels per frame
  uint32_t nyquist = 0;          // Hz, of the coded signal
  uint32_t frame_bytes = 0;      // B: 16-bit PCM of one whole frame
  uint32_t overlap_bytes = 0;    // V: kept for the next frame
  uint32_t delivered_bytes = 0;  // B - V
  float scale = 0;               // 2 / sqrt(N), applied after the inverse transform
  // Coefficient where each band starts; one more entry, N, ends the last.
  std::vector<uint32_t> band_start;
  uint32_t bands() const { return uint32_t(band_start.size() - 1); }
};

// None for a rate of 0 or a channel count other than 1 or 2.
std::optional<Params> make_params(uint32_t rate, uint32_t channels, bool per_channel);

// The quantiser of band byte q: 10^(q x 0.0664) in 32-bit floats.
float band_step(uint32_t q);

}  // namespace dorn::audio
