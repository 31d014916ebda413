// The transform audio coding at 44.1 kHz 16-bit stereo, in both forms (DCT
// per channel, real DFT on the interleaved pair): decoding and encoding of
// 5 seconds of a two-tone signal with a little noise, reported as times
// real time (counter "x_realtime") on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dorn/audio/decoder.h"
#include "dorn/audio/encoder.h"

using namespace dorn::audio;

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kSeconds = 5;

std::vector<uint8_t> signal() {
  const size_t frames = size_t(kRate * kSeconds);
  std::vector<uint8_t> pcm(frames * 4);
  uint32_t noise = 1;
  for (size_t i = 0; i < frames; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double t = double(i) / kRate;
    const int left = int(9000 * std::sin(2 * std::numbers::pi * 440 * t) +
                         3000 * std::sin(2 * std::numbers::pi * 1250 * t)) +
                     int(noise >> 26) - 32;
    const int right =
        int(8000 * std::sin(2 * std::numbers::pi * 660 * t)) + int(noise >> 25 & 63) - 32;
    for (int c = 0; c < 2; ++c) {
      const uint16_t v = uint16_t(int16_t(c ? right : left));
      pcm[4 * i + 2 * c] = uint8_t(v);
      pcm[4 * i + 2 * c + 1] = uint8_t(v >> 8);
    }
  }
  return pcm;
}

// The coded frames of the signal, back to back.
std::vector<uint8_t> encode_all(Encoder* e, const std::vector<uint8_t>& pcm, int quality) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < pcm.size();) {
    const std::span<uint8_t> area = encoder_input(e);
    const size_t n = std::min(area.size(), pcm.size() - at);
    std::copy(pcm.begin() + at, pcm.begin() + at + n, area.begin());
    at += n;
    const EncodedFrame f = encoder_frame(e, quality, n);
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  }
  return out;
}

void BM_DornAudioEncode(benchmark::State& state) {
  const bool per_channel = state.range(0);
  const std::vector<uint8_t> pcm = signal();
  for (auto _ : state) {
    Encoder* e = encoder_create(kRate, 2, per_channel);
    benchmark::DoNotOptimize(encode_all(e, pcm, 4).size());
    encoder_destroy(e);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(pcm.size()) * state.iterations());
}

void BM_DornAudioDecode(benchmark::State& state) {
  const bool per_channel = state.range(0);
  const std::vector<uint8_t> pcm = signal();
  Encoder* e = encoder_create(kRate, 2, per_channel);
  const std::vector<uint8_t> coded = encode_all(e, pcm, 4);
  encoder_destroy(e);
  std::vector<uint8_t> out(pcm.size() + 8192);
  for (auto _ : state) {
    Decoder* d = decoder_create(kRate, 2, per_channel ? kPerChannel : 0);
    bool damaged = false;
    benchmark::DoNotOptimize(decoder_fill(d, coded, out, &damaged));
    decoder_destroy(d);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbit_per_s"] = double(coded.size()) * 8 / kSeconds / 1000;
  state.SetBytesProcessed(int64_t(pcm.size()) * state.iterations());
}

}  // namespace

// Argument: 1 = DCT per channel, 0 = real DFT interleaved.
BENCHMARK(BM_DornAudioDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DornAudioEncode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
