// PNG decode and encode of a 4096 x 4096 photo-like RGB picture (smooth
// shading with a little noise), beside libpng on the same file and the same
// picture when libpng is there (linked into the benchmark only). The encode
// benchmarks report the file size as a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/png/png.h"
#include "orxutil/image.h"

#ifdef GLINT_BENCH_LIBPNG
#include <png.h>
#endif

namespace {

constexpr int kSide = 4096;

std::string scratch_name(const char* what) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-" + what + "-" + std::to_string(getpid());
}

// Smooth shading in each channel with sensor-like noise of a few levels.
const ImageRecord& photo() {
  // Built once, on first call, under the static's thread-safe initialization.
  static ImageRecord image = [] {
    ImageRecord made{};
    allocimage(&made, kSide, kSide, 24);
    std::mt19937 rng(11);
    for (int y = 0; y < kSide; ++y) {
      uint8_t* row = made.pixels + int64_t(y) * made.pitch;
      for (int x = 0; x < kSide; ++x)
        for (int c = 0; c < 3; ++c) {
          // Each channel has its own frequencies, so the channels differ; at x = y = 0 every
          // channel is 128 + 0 + 50 = 178 before noise of -3..3.
          const double v = 128 + 60 * std::sin(x * (0.003 + 0.001 * c) + y * 0.002) +
                           50 * std::cos(y * 0.0045 - x * 0.001 * c) + int(rng() % 7) - 3;
          // The terms stay within 128 plus or minus 113, that is 15..241, so the clamp leaves
          // every value as it is.
          row[3 * x + c] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
    return made;
  }();
  return image;
}

const std::string& photo_file() {
  // Written once; later calls return the same name, and both readers decode this one file.
  static const std::string name = [] {
    const std::string n = scratch_name("photo.png");
    // writepng takes a non-const pointer, hence the const_cast on the shared picture.
    writepng(n.c_str(), const_cast<ImageRecord*>(&photo()), 0);
    // 20 MB in memory-backed storage: gone when the run ends. The name is
    // copied, since the string may be destroyed before exit handlers run.
    static char kept[256];
    std::snprintf(kept, sizeof kept, "%s", n.c_str());
    // A capture-free lambda converts to the plain function pointer that atexit needs, which is why
    // the name sits in a static buffer rather than being captured.
    std::atexit([] { std::remove(kept); });
    return n;
  }();
  return name;
}

// Returns 0 when the file cannot be opened; otherwise the size comes from seeking to the end.
long file_size(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void BM_PngDecode(benchmark::State& state) {
  const std::string& name = photo_file();
  ImageRecord image{};
  // Allocated once; readpng decodes into it on each iteration.
  allocimage(&image, kSide, kSide, 24);
  for (auto _ : state) {
    if (readpng(name.c_str(), &image) != 0) state.SkipWithError("readpng failed");
    benchmark::DoNotOptimize(image.pixels);
  }
  // Three bytes per decoded pixel: 50,331,648 bytes per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
  freeimage(&image);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngEncode(benchmark::State& state) {
  const std::string name = scratch_name("out.png");
  // Each iteration overwrites the same file; the bytes counter reports the last one.
  for (auto _ : state)
    if (writepng(name.c_str(), const_cast<ImageRecord*>(&photo()), 0) != 0)
      state.SkipWithError("writepng failed");
  state.counters["bytes"] = double(file_size(name));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
  std::remove(name.c_str());
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef GLINT_BENCH_LIBPNG

void BM_LibpngDecode(benchmark::State& state) {
  const std::string& name = photo_file();
  // The decode target and the row pointers are set up once, outside the timed loop, with the top
  // row first.
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
  std::vector<png_bytep> rows(kSide);
  for (int y = 0; y < kSide; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * kSide * 3;
  for (auto _ : state) {
    FILE* f = std::fopen(name.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error; the structs and the file are released, and break ends
    // the loop, so no further iteration runs.
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(f);
      break;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_bgr(png);  // the same work as ours: blue, green, red
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibpngEncode(benchmark::State& state) {
  const std::string name = scratch_name("libpng.png");
  const ImageRecord& image = photo();
  std::vector<png_bytep> rows(kSide);
  // Bottom-up rows: top row last in memory.
  for (int y = 0; y < kSide; ++y)
    rows[size_t(y)] = image.pixels + int64_t(kSide - 1 - y) * image.pitch;
  for (auto _ : state) {
    FILE* f = std::fopen(name.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      png_destroy_write_struct(&png, &info);
      std::fclose(f);
      break;
    }
    png_init_io(png, f);
    // The level is set explicitly, so the peer's compression effort is fixed rather than left to
    // the library's default.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // With BGR set before the rows are written, libpng swaps each pixel's first and third bytes,
    // so the blue-green-red rows are stored as RGB.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }
  // The size of the file from the last iteration.
  state.counters["bytes"] = double(file_size(name));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
  std::remove(name.c_str());
}
BENCHMARK(BM_LibpngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace
