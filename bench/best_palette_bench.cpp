// The best-palette selection: one palette for a 640x480 photo-like frame,
// for a run of 30 such frames, and for the 512x512 picture that holds all
// 262,144 6-bit colours (every analysis pass over every colour); then the
// colour-cache remap of a 640x480 frame once the palette is chosen; the
// refined palette of one frame, and the peer pngquant on the same frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "media/palette/best_palette.h"
#include "orxutil/gfile.h"

namespace {

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

template <typename F>
void write_bmp(const std::string& path, uint32_t w, uint32_t h, F at) {
  std::string out = "BM";
  const uint32_t row = (w * 3 + 3) & ~3u;
  put32(out, 54 + row * h);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, w);
  put32(out, h);
  put32(out, 1 | 24 << 16);
  for (int i = 0; i < 6; ++i) put32(out, i == 1 ? row * h : 0);
  for (uint32_t y = h; y-- > 0;) {
    std::string r(row, '\0');
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = at(x, y);
      r[3 * x] = char(c);
      r[3 * x + 1] = char(c >> 8);
      r[3 * x + 2] = char(c >> 16);
    }
    out += r;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

// Smooth light, a few objects and sensor noise: the colour spread of a photo.
uint32_t photo(uint32_t x, uint32_t y, uint32_t frame, std::mt19937& noise) {
  const double fx = x / 640.0, fy = y / 480.0, t = frame * 0.05;
  double r = 90 + 120 * fy + 30 * std::sin(6 * fx + t);
  double g = 110 + 80 * std::cos(4 * fy - 2 * fx) + 20 * fx;
  double b = 160 - 100 * fy + 40 * std::sin(9 * fx * fy + t);
  const double dx = fx - 0.5 - 0.1 * std::sin(t), dy = fy - 0.55;
  if (dx * dx + dy * dy < 0.04) {
    r = 200 + 50 * dx;
    g = 60 + 200 * dy * dy;
    b = 40;
  }
  const int n = int(noise() % 9) - 4;
  auto clamp = [&](double v) { return uint32_t(std::min(255.0, std::max(0.0, v + n))); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

std::string temp_name(const std::string& tail) {
  return "/tmp/best_palette_bench_" + std::to_string(getpid()) + tail;
}

const std::string& photo_path() {
  static const std::string path = [] {
    const std::string name = temp_name("_photo.bmp");
    std::mt19937 noise(1);
    write_bmp(name, 640, 480, [&](uint32_t x, uint32_t y) { return photo(x, y, 0, noise); });
    return name;
  }();
  return path;
}

const std::string& sequence_pattern() {
  static const std::string pattern = [] {
    std::mt19937 noise(2);
    for (uint32_t f = 1; f <= 30; ++f) {
      char number[8];
      std::snprintf(number, sizeof number, "%03u", f);
      write_bmp(temp_name(std::string("_seq") + number + ".bmp"), 640, 480,
                [&](uint32_t x, uint32_t y) { return photo(x, y, f, noise); });
    }
    return temp_name("_seq???.bmp");
  }();
  return pattern;
}

const std::string& all_colours_path() {
  static const std::string path = [] {
    const std::string name = temp_name("_all.bmp");
    write_bmp(name, 512, 512, [](uint32_t x, uint32_t y) {
      const uint32_t i = y * 512 + x;  // 18 bits: one pixel per 6-bit colour
      const uint32_t r = i >> 12, g = (i >> 6) & 63, b = i & 63;
      return (r * 4 + r / 16) << 16 | (g * 4 + g / 16) << 8 | (b * 4 + b / 16);
    });
    return name;
  }();
  return path;
}

GFile* open8(const std::string& name, int32_t per_palette, uint32_t flags = 1) {
  return GFileOpen(name.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, per_palette, 0, 256, 0,
                   0, 2, nullptr, nullptr, nullptr);
}

void run_best_palette(benchmark::State& state, const std::string& name, int32_t per_palette,
                      uint32_t flags = 1) {
  GFile* g = open8(name, per_palette, flags);
  if (!g) {
    state.SkipWithError("open failed");
    return;
  }
  uint8_t palette[768] = {};
  for (auto _ : state) {
    GFileReset(g);
    benchmark::DoNotOptimize(
        GFileBestPalette(g, palette, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0));
  }
  GFileClose(g);
}

void BM_BestPalettePhoto640x480(benchmark::State& state) {
  run_best_palette(state, photo_path(), 0x10000);
}
BENCHMARK(BM_BestPalettePhoto640x480)->Unit(benchmark::kMillisecond);

void BM_BestPalette30Frames640x480(benchmark::State& state) {
  run_best_palette(state, sequence_pattern(), 30);
}
BENCHMARK(BM_BestPalette30Frames640x480)->Unit(benchmark::kMillisecond);

void BM_BestPaletteAllColours512x512(benchmark::State& state) {
  run_best_palette(state, all_colours_path(), 0x10000);
}
BENCHMARK(BM_BestPaletteAllColours512x512)->Unit(benchmark::kMillisecond);

// The refined palette (GFILE_REFINE_PALETTE): the same selection, then
// the k-means passes over the frame's 8-bit colours.
void BM_RefinedPalettePhoto640x480(benchmark::State& state) {
  run_best_palette(state, photo_path(), 0x10000, 1 | GFILE_REFINE_PALETTE);
}
BENCHMARK(BM_RefinedPalettePhoto640x480)->Unit(benchmark::kMillisecond);

// The refined palette and the frame drawn with it (the exact 8-bit
// mapping, its cache cold), beside the peer doing the same job on the same
// frame: pngquant --nofs --speed 4 (its default speed), process start and
// PNG files included.
void BM_RefinedFramePhoto640x480(benchmark::State& state) {
  GFile* g = open8(photo_path(), 0x10000, 1 | GFILE_REFINE_PALETTE);
  if (!g) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    GFileReset(g);
    benchmark::DoNotOptimize(GFileGet(g, 0, 0, 0, 100, 1.0f, 0));
  }
  GFileClose(g);
}
BENCHMARK(BM_RefinedFramePhoto640x480)->Unit(benchmark::kMillisecond);

void BM_PeerPngquantPhoto640x480(benchmark::State& state) {
  const std::string png = temp_name("photo.png"), out = temp_name("photo-pq.png");
  const std::string make = "convert '" + photo_path() + "' '" + png + "' 2>/dev/null";
  if (std::system("command -v pngquant >/dev/null 2>&1") != 0 || std::system(make.c_str()) != 0) {
    state.SkipWithError("pngquant or ImageMagick missing");
    return;
  }
  const std::string run =
      "pngquant --nofs --speed 4 --force --output '" + out + "' 256 '" + png + "'";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(run.c_str()));
  std::remove(png.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_PeerPngquantPhoto640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reduction alone over all 262,144 colours into 236 boxes.
void BM_ReduceAllColours(benchmark::State& state) {
  std::vector<uint32_t> counts(media::kColourIndices, 1);
  for (auto _ : state) benchmark::DoNotOptimize(media::reduce_colours(counts, 236, nullptr));
}
BENCHMARK(BM_ReduceAllColours)->Unit(benchmark::kMillisecond);

// GFileGet of a 640x480 true-colour frame once its palette is chosen: the
// colour cache turns each pixel into a table lookup.
void BM_RemapThroughColourCache640x480(benchmark::State& state) {
  GFile* g = open8(photo_path(), 0x10000);
  GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
  for (auto _ : state) benchmark::DoNotOptimize(GFileGet(g, 0, 0, 0, 100, 1.0f, 0));
  GFileClose(g);
}
BENCHMARK(BM_RemapThroughColourCache640x480)->Unit(benchmark::kMillisecond);

}  // namespace
