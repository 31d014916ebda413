// Sound input and compression: the compression stream's speed (times real
// time) and ratio at levels 0 and 57 on 10 s of 44.1 kHz 16-bit stereo
// music-like sound, one 40 ms chunk per put; and SFileGet's conversions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orxutil/sfile.h"

namespace {

// Each iteration handles the whole 10 s file, so the iteration rate times kSeconds gives the
// x_real_time counters.
constexpr double kSeconds = 10;
constexpr uint32_t kRate = 44100;

// Appends the low `bytes` bytes of v, least significant first, as WAV fields are little-endian;
// put(s, 0x1234, 2) appends 0x34 then 0x12.
void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}

// Two tones per side, a slow sweep and a little noise, written once.
const std::string& music_file() {
  // The static initialiser runs once, on the first call, so the file is written once per process
  // and later calls return the same path.
  static const std::string name = [] {
    // 44100 × 10 = 441000 stereo frames, 4 bytes each.
    const uint32_t frames = uint32_t(kRate * kSeconds);
    std::string data;
    data.reserve(size_t(frames) * 4);
    uint32_t noise = 1;
    for (uint32_t i = 0; i < frames; ++i) {
      // A linear congruential step that wraps modulo 2^32; noise >> 26 gives 0..63, so the left
      // noise is -32..31, and the right takes bits 27..31 for -16..15.
      noise = noise * 1103515245u + 12345u;
      const double t = double(i) / kRate;
      const double sweep = 300 + 200 * std::sin(2 * M_PI * 0.2 * t);
      // Peaks stay within int16: left at most 9000 + 4000 + 31 = 13031, right 8000 + 3000 + 15 =
      // 11015, so the casts below never wrap.
      const int left =
          int(9000 * std::sin(2 * M_PI * 440 * t) + 4000 * std::sin(2 * M_PI * sweep * t)) +
          int(noise >> 26) - 32;
      const int right =
          int(8000 * std::sin(2 * M_PI * 660 * t) + 3000 * std::sin(2 * M_PI * 1250 * t)) +
          int(noise >> 27 & 31) - 16;
      put(data, uint16_t(int16_t(left)), 2);
      put(data, uint16_t(int16_t(right)), 2);
    }
    // 36 counts "WAVE", the 8-byte fmt header, its 16-byte body and the 8-byte data header.
    std::string file = "RIFF";
    put(file, uint32_t(36 + data.size()), 4);
    file += "WAVEfmt ";
    // PCM format 1, 2 channels, 44100 Hz, 176400 bytes/s, 4-byte blocks, 16 bits per sample.
    put(file, 16, 4);
    put(file, 1, 2);
    put(file, 2, 2);
    put(file, kRate, 4);
    put(file, kRate * 4, 4);
    put(file, 4, 2);
    put(file, 16, 2);
    file += "data";
    put(file, uint32_t(data.size()), 4);
    file += data;
    std::string path = "/tmp/glint_sound_bench_" + std::to_string(getpid()) + ".wav";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
    }
    // Registered inside the initialiser, so only once; the handler's music_file() call returns the
    // already-built path.
    std::atexit([] { std::remove(music_file().c_str()); });
    return path;
  }();
  return name;
}

void BM_CSFileCompress(benchmark::State& state) {
  const int32_t level = int32_t(state.range(0));
  const std::string out_name = "/tmp/glint_sound_bench_" + std::to_string(getpid()) + ".bin";
  uint64_t in_bytes = 0, out_bytes = 0;
  for (auto _ : state) {
    CSFile* stream =
        CSFileOpen(music_file().c_str(), level, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ORXFile* out = ORXFileCreate(65536, out_name.c_str());
    CSFileSetOutput(stream, out);
    for (;;) {
      // 44100 × 4 × 40 / 1000 = 7056 bytes per put; the loop ends on the first put that
      // decompresses nothing.
      CSFilePut(stream, kRate * 4 * 40 / 1000);  // one 40 ms frame
      if (stream->last_decompressed_bytes == 0) break;
    }
    // Only the last iteration's totals reach the ratio, which uses 1 when no output was counted.
    in_bytes = stream->total_decompressed_bytes;
    out_bytes = stream->total_chunk_bytes;
    CSFileClose(stream);
    ORXFileClose(out);
  }
  std::remove(out_name.c_str());
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ratio"] = double(in_bytes) / double(out_bytes ? out_bytes : 1);
}
BENCHMARK(BM_CSFileCompress)->Arg(0)->Arg(57)->Unit(benchmark::kMillisecond);

// SFileGet from the 44.1 kHz 16-bit stereo file: same format, rate down,
// rate up, 8-bit mono.
void BM_SFileGet(benchmark::State& state) {
  const int32_t rate = int32_t(state.range(0)), bits = int32_t(state.range(1)),
                channels = int32_t(state.range(2));
  std::vector<uint8_t> buffer(65536);
  uint64_t out_bytes = 0;
  for (auto _ : state) {
    SFile* sound = SFileOpen(music_file().c_str(), rate, bits, channels, 0, 0, 0, 0, 0, 0, nullptr);
    // Reset per pass, so SetBytesProcessed multiplies one pass's output by the iteration count.
    out_bytes = 0;
    for (;;) {
      const uint32_t n = SFileGet(sound, buffer.data(), uint32_t(buffer.size()));
      if (n == 0) break;
      out_bytes += n;
    }
    SFileClose(sound);
  }
  state.SetBytesProcessed(int64_t(out_bytes) * state.iterations());
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SFileGet)
    ->Args({0, 16, 2})
    ->Args({22050, 16, 1})
    ->Args({48000, 16, 2})
    ->Args({11025, 8, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
