// Resampling throughput of the picture chain: a 640 x 480 24-bit frame
// halved to 320 x 240 and doubled to 1280 x 960, with each filter, counted
// in frames per second. The resampler and the buffers are built before the
// timing starts, as they are for every frame after the first.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "media/input/dither_rows.h"
#include "media/input/picture_chain.h"

namespace {

// A picture with smooth areas and noise, like a decoded video frame.
std::vector<uint8_t> test_frame(int32_t width, int32_t height) {
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
  std::mt19937 rng(5);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 3];
      p[0] = uint8_t(x / 3 + (rng() & 7));
      p[1] = uint8_t(y / 2 + (rng() & 7));
      p[2] = uint8_t((x ^ y) + (rng() & 15));
    }
  return bytes;
}

void BM_Resample(benchmark::State& state) {
  const int32_t source_width = 640, source_height = 480;
  const int32_t target_width = int32_t(state.range(0)), target_height = int32_t(state.range(1));
  const int filter = int(state.range(2));
  std::vector<uint8_t> frame = test_frame(source_width, source_height);
  const media::FrameView view{frame.data(), source_width * 3, 24,
                              nullptr,      source_width,     source_height};
  media::PictureChain chain;
  media::PictureSettings settings;
  settings.filter = filter;
  settings.dither_mode = 2;
  settings.scaled_width = target_width;
  settings.scaled_height = target_height;
  settings.columns_shown = target_width;
  settings.rows_shown = target_height;
  benchmark::DoNotOptimize(media::run_picture_chain(chain, view, settings));
  for (auto _ : state) {
    media::FrameView out = media::run_picture_chain(chain, view, settings);
    benchmark::DoNotOptimize(out.first);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Resample)
    ->ArgNames({"w", "h", "filter"})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->Args({320, 240, 2})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 1})
    ->Unit(benchmark::kMillisecond);

// The whole chain at the same size: gamma, contrast, brightness, median.
void BM_Adjustments(benchmark::State& state) {
  std::vector<uint8_t> frame = test_frame(640, 480);
  const media::FrameView view{frame.data(), 640 * 3, 24, nullptr, 640, 480};
  media::PictureChain chain;
  media::PictureSettings settings;
  settings.dither_mode = 2;
  settings.scaled_width = 640;
  settings.scaled_height = 480;
  settings.columns_shown = 640;
  settings.rows_shown = 480;
  settings.gamma = 1.2f;
  settings.contrast = 10;
  settings.brightness = 110;
  settings.median = int32_t(state.range(0));
  for (auto _ : state) {
    media::FrameView out = media::run_picture_chain(chain, view, settings);
    benchmark::DoNotOptimize(out.first);
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Adjustments)->ArgName("median")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The ordered dither alone (every frame converted to 8 bits passes through
// it), on one thread or two bands side by side.
void BM_Dither(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = w * 3 / 4;
  std::vector<uint8_t> frame = test_frame(w, h);
  const media::FrameView view{frame.data(), w * 3, 24, nullptr, w, h};
  std::vector<uint8_t> out(frame.size());
  for (auto _ : state) {
    media::dither_frame_threads(view, out.data(), unsigned(state.range(1)));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Dither)
    ->ArgNames({"width", "threads"})
    ->ArgsProduct({{320, 640}, {1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
