// FLIC reading and writing: 300 palettised frames of a moving picture (a
// banded background, a box that moves, a noisy corner every third frame, a
// palette change every 50 frames) at 320 x 200 and 640 x 480. Reports
// frames/s and the file size. The files live in memory-backed storage where
// there is some.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orxutil/flic.h"

namespace {

constexpr uint32_t kFrames = 300;

std::string scratch_name(const char* what, int64_t width) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-" + what + std::to_string(width) + "-" +
         std::to_string(getpid()) + ".flc";
}

struct Clip {
  uint32_t width, height;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> palettes;
};

Clip make_clip(uint32_t width, uint32_t height) {
  Clip clip{width, height, {}, {}};
  uint32_t seed = 1;
  for (uint32_t f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> frame(size_t(width) * height);
    const uint32_t box_x = f * 3 % (width - 40), box_y = f * 2 % (height - 30);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = uint8_t((x / 16 + y / 8) & 31);
        if (x >= box_x && x < box_x + 40 && y >= box_y && y < box_y + 30) v = uint8_t(100 + f % 50);
        if (x < 32 && y < 24 && f % 3 == 0) v = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        frame[size_t(y) * width + x] = v;
      }
    clip.frames.push_back(std::move(frame));
    std::vector<uint8_t> palette;
    if (f % 50 == 0) {
      palette.resize(768);
      for (size_t k = 0; k < 768; ++k) palette[k] = uint8_t(k * 3 + f);
    }
    clip.palettes.push_back(std::move(palette));
  }
  return clip;
}

const Clip& clip_for(int64_t width) {
  static const Clip small = make_clip(320, 200);
  static const Clip large = make_clip(640, 480);
  return width == 320 ? small : large;
}

uint64_t write_clip(const Clip& clip, const std::string& name) {
  ORXOFlic* out = ORXOFlicCreate(name.c_str(), clip.width, clip.height, -4000);
  for (uint32_t f = 0; f < kFrames; ++f)
    ORXOFlicPutNext(out, clip.frames[f].data(),
                    clip.palettes[f].empty() ? nullptr : clip.palettes[f].data());
  return ORXOFlicClose(out);
}

void BM_FlicWrite(benchmark::State& state) {
  const Clip& clip = clip_for(state.range(0));
  const std::string name = scratch_name("flic-write", state.range(0));
  uint64_t size = 0;
  for (auto _ : state) size = write_clip(clip, name);
  std::remove(name.c_str());
  state.counters["frames/s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = double(size);
  state.counters["raw_bytes"] = double(kFrames) * clip.width * clip.height;
}

void BM_FlicRead(benchmark::State& state) {
  const Clip& clip = clip_for(state.range(0));
  const std::string name = scratch_name("flic-read", state.range(0));
  const uint64_t size = write_clip(clip, name);
  ORXFlic* in = ORXFlicOpen(name.c_str());
  std::vector<uint8_t> buffer(size_t(in->buffer_width) * in->buffer_height);
  for (auto _ : state) {
    for (uint32_t f = 0; f < kFrames; ++f) ORXFlicGetNext(in, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  ORXFlicClose(in);
  std::remove(name.c_str());
  state.counters["frames/s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = double(size);
}

BENCHMARK(BM_FlicWrite)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlicRead)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

}  // namespace
