// Inflate alone, in the strip sizes TIFF files use: a 2048 x 1536 RGB
// picture in strips of 64 rows, each its own zlib stream (level 6).
// Argument 0: photo-like samples with grain, horizontally differenced as
// TIFF's predictor leaves them (mostly literals); 1: the same picture
// undifferenced and without grain (mostly matches); 2: text-like bytes
// (long matches, far distances). zlib's and libdeflate's one-call inflate
// beside ours on the same streams when they are there (linked into the
// benchmark only). Rates in bytes/s of inflated output.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "image/inflate.h"

#ifdef GLINT_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

constexpr int kWidth = 2048, kHeight = 1536, kStripRows = 64;
constexpr size_t kStripBytes = size_t(kWidth) * 3 * kStripRows;

std::vector<uint8_t> picture_bytes(int kind) {
  std::vector<uint8_t> d(size_t(kWidth) * kHeight * 3);
  std::mt19937 rng(7);
  if (kind == 2) {
    for (size_t i = 0; i < d.size(); ++i)
      d[i] = i > 1000 && rng() % 8 ? d[i - 1 - rng() % 1000] : uint8_t('a' + rng() % 26);
    return d;
  }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        const int grain = kind == 0 ? int(rng() % 7) - 3 : 0;
        const double v = 128 + 60 * std::sin(x * (0.003 + 0.001 * c) + y * 0.002) +
                         50 * std::cos(y * 0.0045 - x * 0.001 * c) + grain;
        d[(size_t(y) * kWidth + x) * 3 + c] = uint8_t(std::clamp(v, 0.0, 255.0));
      }
  if (kind == 0)  // horizontal differencing, right to left
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = d.data() + size_t(y) * kWidth * 3;
      for (int i = kWidth * 3 - 1; i >= 3; --i) row[i] = uint8_t(row[i] - row[i - 3]);
    }
  return d;
}

struct Strips {
  std::vector<std::vector<uint8_t>> streams;
};

const Strips& strips(int kind) {
  static Strips made[3];
  Strips& s = made[kind];
  if (s.streams.empty()) {
    const std::vector<uint8_t> d = picture_bytes(kind);
    for (size_t at = 0; at < d.size(); at += kStripBytes) {
      uLongf size = compressBound(uLong(kStripBytes));
      std::vector<uint8_t> z(size);
      compress2(z.data(), &size, d.data() + at, uLong(kStripBytes), 6);
      z.resize(size);
      s.streams.push_back(std::move(z));
    }
  }
  return s;
}

void BM_Inflate(benchmark::State& state) {
  const Strips& s = strips(int(state.range(0)));
  std::vector<uint8_t> out(kStripBytes);
  for (auto _ : state)
    for (const auto& z : s.streams) {
      size_t written = 0;
      if (image::zlib_inflate(z, out, written) != image::InflateStatus::done)
        state.SkipWithError("inflate failed");
      benchmark::DoNotOptimize(out.data());
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.streams.size() * kStripBytes));
}
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const Strips& s = strips(int(state.range(0)));
  std::vector<uint8_t> out(kStripBytes);
  for (auto _ : state)
    for (const auto& z : s.streams) {
      uLongf size = uLongf(out.size());
      if (uncompress(out.data(), &size, z.data(), uLong(z.size())) != Z_OK)
        state.SkipWithError("uncompress failed");
      benchmark::DoNotOptimize(out.data());
    }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.streams.size() * kStripBytes));
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef GLINT_BENCH_LIBDEFLATE
void BM_LibdeflateInflate(benchmark::State& state) {
  const Strips& s = strips(int(state.range(0)));
  std::vector<uint8_t> out(kStripBytes);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state)
    for (const auto& z : s.streams) {
      if (libdeflate_zlib_decompress(d, z.data(), z.size(), out.data(), out.size(), nullptr) !=
          LIBDEFLATE_SUCCESS)
        state.SkipWithError("libdeflate failed");
      benchmark::DoNotOptimize(out.data());
    }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.streams.size() * kStripBytes));
}
BENCHMARK(BM_LibdeflateInflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
