#include "dorn/audio/params.h"

#include <array>
#include <cmath>

namespace dorn::audio {

namespace {

// Critical-band edges in Hz.
constexpr std::array<uint32_t, 25> kBandHz = {0,    100,  200,  300,  400,  510,   630,  770,  920,
                                              1080, 1270, 1480, 1720, 2000, 2320,  2700, 3150, 3700,
                                              4400, 5300, 6400, 7700, 9500, 12000, 15500};

const std::array<float, 256>& step_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (uint32_t q = 0; q < 256; ++q) t[q] = std::pow(10.0f, float(q) * 0.0664f);
    return t;
  }();
  return table;
}

}  // namespace

float band_step(uint32_t q) { return step_table()[q & 255]; }

std::optional<Params> make_params(uint32_t rate, uint32_t channels, bool per_channel) {
  if (rate == 0 || (channels != 1 && channels != 2)) return std::nullopt;
  Params p;
  p.rate = rate;
  p.channels = channels;
  p.per_channel = per_channel;
  p.n0 = rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
  p.n = per_channel ? p.n0 : p.n0 * channels;
  p.coded = per_channel ? channels : 1;
  const uint64_t coded_rate = per_channel ? uint64_t(rate) : uint64_t(rate) * channels;
  p.nyquist = uint32_t((coded_rate + 1) / 2);
  p.frame_bytes = channels * p.n0 * 2;
  p.overlap_bytes = p.frame_bytes / 16;
  p.delivered_bytes = p.frame_bytes - p.overlap_bytes;
  p.scale = 2.0f / std::sqrt(float(p.n));
  const uint64_t half = p.n / 2;
  for (uint32_t hz : kBandHz) {
    if (hz >= p.nyquist) break;
    const uint64_t at = hz * half / p.nyquist;
    p.band_start.push_back(uint32_t(2 * std::max<uint64_t>(1, at)));
  }
  p.band_start.push_back(p.n);
  return p;
}

}  // namespace dorn::audio
