// loadbmp throughput on 4096 x 4096 pictures (24-bit and 8-bit, and 8-bit
// RLE8), in pixels per second, beside netpbm's reader decoding the same
// file (to /dev/null) when it is installed. The files are made once with
// our writer, in memory-backed storage where there is some.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_writers.h"
#include "orxutil/image.h"

namespace {

constexpr int32_t kSide = 4096;

std::string scratch_name(int bits, bool rle) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-bmp" + std::to_string(bits) + (rle ? "rle" : "") + "-" +
         std::to_string(getpid()) + ".bmp";
}

// The file for a depth, made on first use and removed at exit.
const std::string& bmp_file(int bits, bool rle) {
  static std::string names[3];
  std::string& name = names[bits == 24 ? 0 : rle ? 2 : 1];
  if (!name.empty()) return name;
  name = scratch_name(bits, rle);
  ImageRecord image{};
  if (allocimage(&image, kSide, kSide, bits) != 0) std::abort();
  uint32_t state = 1;
  for (int32_t y = 0; y < kSide; ++y) {
    uint8_t* row = image.pixels + int64_t(y) * image.pitch;
    for (int32_t x = 0; x < image.pitch; ++x) {
      state = state * 1664525u + 1013904223u;
      // Runs of a few equal bytes between noise, like a palettised photo.
      row[x] = uint8_t((x / 5 + y / 3) & 0xFF) ^ uint8_t((state >> 29) & 1);
    }
  }
  if (image::writebmp(name.c_str(), &image, rle ? 1 : 0) != 0) std::abort();
  freeimage(&image);
  std::atexit([] {
    for (int bits : {8, 24}) std::remove(scratch_name(bits, false).c_str());
    std::remove(scratch_name(8, true).c_str());
  });
  return name;
}

void BM_LoadBmp(benchmark::State& state) {
  const int bits = int(state.range(0));
  const bool rle = state.range(1) != 0;
  const std::string& name = bmp_file(bits, rle);
  ImageRecord image{};
  allocimage(&image, kSide, kSide, bits);
  for (auto _ : state) {
    if (loadbmp(name.c_str(), &image) != 0) state.SkipWithError("loadbmp failed");
    benchmark::ClobberMemory();
  }
  freeimage(&image);
  state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadBmp)
    ->Args({24, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same files through netpbm's reader, as a separate process.
void BM_NetpbmBmpToPnm(benchmark::State& state) {
  if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0) {
    state.SkipWithError("bmptopnm is not installed");
    return;
  }
  const std::string& name = bmp_file(int(state.range(0)), state.range(1) != 0);
  const std::string command = "bmptopnm '" + name + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("bmptopnm failed");
  state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NetpbmBmpToPnm)
    ->Args({24, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
