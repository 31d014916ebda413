// RLA decode throughput: a 2048 x 2048 picture with matte, half flat runs
// and half noise per scanline (both kinds of run), decoded into a frame
// from a file in memory-backed storage. Reported in Mpixel/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media/rla/rla_reader.h"

namespace {

constexpr int kSide = 2048;

void put16(std::string& s, size_t v) {
  s += char((v >> 8) & 0xFF);
  s += char(v & 0xFF);
}

// Left half: runs of 16 equal bytes; right half: 128-byte literal runs.
std::string channel(std::mt19937& rng) {
  std::string runs;
  for (int x = 0; x < kSide / 2; x += 16) {
    runs += char(15);
    runs += char(rng());
  }
  for (int x = kSide / 2; x < kSide; x += 128) {
    runs += char(-128);
    for (int i = 0; i < 128; ++i) runs += char(rng());
  }
  std::string block;
  put16(block, runs.size());
  return block + runs;
}

std::string make_file() {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string name = std::string(dir) + "/glint-bench-rla-" + std::to_string(getpid());
  std::string header(740, '\0');
  auto at16 = [&](size_t pos, int v) {
    header[pos] = char((v >> 8) & 0xFF);
    header[pos + 1] = char(v & 0xFF);
  };
  at16(10, kSide - 1);  // active window right
  at16(14, kSide - 1);  // active window top
  at16(20, 3), at16(22, 1), at16(26, -2), at16(658, 8), at16(662, 8);
  std::mt19937 rng(7);
  std::vector<std::string> lines;
  for (int y = 0; y < kSide; ++y) {
    std::string line;
    for (int c = 0; c < 4; ++c) line += channel(rng);
    lines.push_back(line);
  }
  std::string table;
  uint32_t at = uint32_t(740 + 4 * kSide);
  for (const auto& line : lines) {
    put16(table, at >> 16), put16(table, at & 0xFFFF);
    at += uint32_t(line.size());
  }
  std::ofstream out(name, std::ios::binary);
  out << header << table;
  for (const auto& line : lines) out << line;
  return name;
}

void BM_RlaDecode2048(benchmark::State& state) {
  const std::string name = make_file();
  media::RlaInfo info;
  media::RlaError error;
  auto reader = media::rla_open(name, info, error);
  std::remove(name.c_str());
  if (!reader) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<uint32_t> frame(size_t(info.frame_width) * info.height);
  uint64_t pixels = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(media::rla_decode(*reader, frame));
    benchmark::ClobberMemory();
    pixels += uint64_t(info.width) * info.height;
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RlaDecode2048)->Unit(benchmark::kMillisecond);

}  // namespace
