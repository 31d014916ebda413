// YUV to 32-bit pixels at 640x480 and 1280x720, for each doubling mode,
// beside memcpy of the same destination bytes (the floor any blitter has to
// write through). Items are destination pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "orxutil/dorn.h"

namespace {

struct Picture {
  uint32_t width, height;
  std::vector<uint8_t> y, u, v, a;
  Picture(uint32_t w, uint32_t h) : width(w), height(h) {
    std::mt19937 rng(3);
    y.resize(size_t(w) * h);
    u.resize(size_t(w / 2) * (h / 2));
    v.resize(u.size());
    a.resize(y.size());
    for (auto* plane : {&y, &u, &v, &a})
      for (auto& s : *plane) s = uint8_t(rng());
  }
  YUVPlanes view() const {
    return {y.data(), u.data(), v.data(), int32_t(width), int32_t(width / 2)};
  }
};

uint32_t out_width(uint32_t w, uint32_t mode) { return mode >= 3 && mode <= 5 ? 2 * w : w; }
uint32_t out_height(uint32_t h, uint32_t mode) { return mode == 0 || mode == 3 ? h : 2 * h; }

void BM_YuvBlit(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const uint32_t mode = uint32_t(state.range(2));
  const bool alpha = state.range(3) != 0;
  const Picture picture(w, h);
  const uint32_t ow = out_width(w, mode), oh = out_height(h, mode);
  std::vector<uint8_t> out(size_t(ow) * oh * 4);
  const YUVPlanes planes = picture.view();
  for (auto _ : state) {
    if (alpha)
      YUV_blit_32abpp(out.data(), 0, 0, int32_t(ow * 4), &planes, 0, 0, w, h, w, h,
                      picture.a.data(), int32_t(w), mode << 28);
    else
      YUV_blit_32bpp(out.data(), 0, 0, int32_t(ow * 4), &planes, 0, 0, w, h, w, h, mode << 28);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * ow * oh);
  state.SetBytesProcessed(int64_t(state.iterations()) * ow * oh * 4);
}

void BM_MemcpySameBytes(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const uint32_t mode = uint32_t(state.range(2));
  const size_t bytes = size_t(out_width(w, mode)) * out_height(h, mode) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bytes / 4));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void sizes_and_modes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "mode", "alpha"});
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}})
    for (int mode : {0, 1, 3, 4, 6}) b->Args({w, h, mode, 0});
  b->Args({640, 480, 0, 1});
  b->Args({1280, 720, 0, 1});
}

BENCHMARK(BM_YuvBlit)->Apply(sizes_and_modes);
BENCHMARK(BM_MemcpySameBytes)->Apply(sizes_and_modes);

}  // namespace
