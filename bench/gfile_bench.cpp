// The media input's frame fetch: 640x480 Glinter passthrough (8-bit and
// 32-bit output) beside the Glinter decoder alone, and a 640x480 24-bit
// still scaled to 320x240 with the cubic filter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "orxutil/gfile.h"
#include "orxutil/glint.h"

namespace {

// A 640x480 animation of 25 frames: flat areas with a moving block of
// detail, the mix a typical presentation has.
const std::string& clip_path() {
  static const std::string path = [] {
    const std::string name = "/tmp/gfile_bench_" + std::to_string(getpid()) + ".gnt";
    GlintEncoder* encoder = GlintEncoderOpen(640, 480, 40, GLINT_ENCODE_VERSION4);
    std::vector<uint8_t> palette(768), picture(640 * 480);
    std::mt19937 random(7);
    for (auto& c : palette) c = uint8_t(random());
    for (int f = 0; f < 25; ++f) {
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const bool detail = x >= f * 16 && x < f * 16 + 128 && y >= 100 && y < 228;
          picture[size_t(y) * 640 + x] = detail ? uint8_t(random()) : uint8_t((x / 40 + y / 30) % 16);
        }
      GlintEncoderAddFrame(encoder, picture.data(), f == 0 ? palette.data() : nullptr);
    }
    GlintEncoderWrite(encoder, name.c_str());
    GlintEncoderClose(encoder);
    std::atexit([] { std::remove(clip_path().c_str()); });
    return name;
  }();
  return path;
}

void BM_GlinterDecoderAlone(benchmark::State& state) {
  Glint* glint = GlintOpen(clip_path().c_str(), 0, -1);
  std::vector<uint8_t> picture(640 * 480);
  GlintSetOutput(glint, 0, 0, 640, 480, picture.data(), 0);
  uint32_t frame = 0;
  for (auto _ : state) {
    GlintDecodeFrame(glint);
    if (++frame == glint->frame_count) {
      GlintGotoFrame(glint, 0);
      frame = 0;
    } else {
      GlintAdvanceFrame(glint);
    }
  }
  state.SetItemsProcessed(state.iterations());
  GlintClose(glint);
}
BENCHMARK(BM_GlinterDecoderAlone)->Unit(benchmark::kMicrosecond);

void BM_GFileGlinterPassthrough(benchmark::State& state) {
  const uint32_t flags = uint32_t(state.range(0));  // 0: 32-bit, 1: 8-bit
  GFile* gfile = GFileOpen(clip_path().c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000,
                           0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    if (gfile->end_of_input) GFileReset(gfile);
    GFileGet(gfile, 0, 0, 0, 100, 1.0f, 0);
  }
  state.SetItemsProcessed(state.iterations());
  GFileClose(gfile);
}
BENCHMARK(BM_GFileGlinterPassthrough)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_GFileScaleCubic(benchmark::State& state) {
  const std::string name = "/tmp/gfile_bench_" + std::to_string(getpid()) + ".raw";
  // A raw frame file of 640x480 is 8-bit; scaling makes the chain work on
  // 32-bit pixels either way, as it would for a 24-bit source.
  {
    FILE* file = std::fopen(name.c_str(), "wb");
    auto put = [&](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    std::fwrite("RAWB", 1, 4, file);
    put(1);
    put(640);
    put(480);
    put(uint32_t(-40));
    put(0);
    std::mt19937 random(3);
    for (int i = 0; i < 768; ++i) std::fputc(int(random() & 255), file);
    put(1);
    for (int i = 0; i < 640 * 480; ++i) std::fputc(int((i % 640) / 3 + (i / 640) / 5) & 255, file);
    std::fclose(file);
  }
  GFile* gfile = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 320, 240, 0, 0, 0, 0, 0, 0, 0x10000, 0,
                           256, 0, 0, 0, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    GFileReset(gfile);
    GFileGet(gfile, 0, 0, 0, 100, 1.0f, 0);
  }
  state.SetItemsProcessed(state.iterations());
  GFileClose(gfile);
  std::remove(name.c_str());
}
BENCHMARK(BM_GFileScaleCubic)->Unit(benchmark::kMicrosecond);

}  // namespace
