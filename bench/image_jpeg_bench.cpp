// JPEG decode and encode of a 4000 x 3000 photo-like picture (smooth shading
// with a little noise), quality 85, chrominance halved both ways, beside
// libjpeg-turbo (linked into the benchmark only) on the same bytes.
//
// Both decoders use the accurate integer IDCT and repeat chrominance samples
// (no smoothing), so they do the same work and give the same pixels. Run
// once as is and once with JSIMD_FORCENONE=1 to see libjpeg-turbo without
// its SIMD code; the library's own figures do not depend on it. The *Plain
// benchmarks run the library with its AVX2 code switched off.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/jpeg/jpeg.h"
#include "orxutil/image.h"

#ifdef GLINT_BENCH_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kQuality = 85;

std::string scratch_name(const char* what) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-" + what + "-" + std::to_string(getpid());
}

// Smooth shading in each channel with sensor-like noise of a few levels.
ImageRecord& photo() {
  static ImageRecord image = [] {
    ImageRecord made{};
    allocimage(&made, kWidth, kHeight, 24);
    std::mt19937 rng(11);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = made.pixels + int64_t(y) * made.pitch;
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          const double v = 128 + 60 * std::sin(x * (0.003 + 0.001 * c) + y * 0.002) +
                           50 * std::cos(y * 0.0045 - x * 0.001 * c) + int(rng() % 7) - 3;
          row[3 * x + c] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
    return made;
  }();
  return image;
}

std::vector<uint8_t> read_whole(const std::string& name) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(name.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    out.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
    std::fclose(f);
  }
  return out;
}

// The picture as our writer codes it: baseline (flags 0) or progressive (1).
const std::vector<uint8_t>& coded(int flags) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& file = files[flags ? 1 : 0];
  if (file.empty()) {
    const std::string name = scratch_name("photo.jpg");
    image::writejpg(name.c_str(), &photo(), kQuality, flags);
    file = read_whole(name);
    std::remove(name.c_str());
  }
  return file;
}

void decode_ours(benchmark::State& state, int flags) {
  const std::vector<uint8_t>& file = coded(flags);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  image::JpegDecodeRequest request;
  request.data = {file.data(), file.size()};
  const image::JpegDestination out{pixels.data(), kWidth * 3, kWidth, kHeight,
                                   image::JpegPixels::rgb};
  for (auto _ : state) {
    if (image::jpeg_decode(request, out) != 0) state.SkipWithError("jpeg_decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["bytes"] = double(file.size());
}

// Runs a benchmark with the library's AVX2 code switched off.
struct PlainCode {
  PlainCode() { image::jpeg_set_simd(false); }
  ~PlainCode() { image::jpeg_set_simd(true); }
};

void BM_JpegDecodeBaseline(benchmark::State& state) { decode_ours(state, 0); }
void BM_JpegDecodeProgressive(benchmark::State& state) { decode_ours(state, 1); }
void BM_JpegDecodeBaselinePlain(benchmark::State& state) {
  PlainCode plain;
  decode_ours(state, 0);
}
void BM_JpegDecodeProgressivePlain(benchmark::State& state) {
  PlainCode plain;
  decode_ours(state, 1);
}
BENCHMARK(BM_JpegDecodeBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegDecodeProgressive)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegDecodeBaselinePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegDecodeProgressivePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JpegEncode(benchmark::State& state) {
  const std::string name = scratch_name("encode.jpg");
  for (auto _ : state)
    if (image::writejpg(name.c_str(), &photo(), kQuality, 0) != 0)
      state.SkipWithError("writejpg failed");
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["bytes"] = double(read_whole(name).size());
  std::remove(name.c_str());
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JpegEncodePlain(benchmark::State& state) {
  PlainCode plain;
  BM_JpegEncode(state);
}
BENCHMARK(BM_JpegEncodePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef GLINT_BENCH_LIBJPEG

void decode_peer(benchmark::State& state, int flags) {
  const std::vector<uint8_t>& file = coded(flags);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * kWidth * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_LibjpegDecodeBaseline(benchmark::State& state) { decode_peer(state, 0); }
void BM_LibjpegDecodeProgressive(benchmark::State& state) { decode_peer(state, 1); }
BENCHMARK(BM_LibjpegDecodeBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibjpegDecodeProgressive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer's encoder with the settings our writer uses (quality 85,
// chrominance 2 x 2, accurate integer DCT, the example Huffman tables),
// writing the same picture (bottom-up BGR rows read top first) to memory.
void BM_LibjpegEncode(benchmark::State& state) {
  const ImageRecord& image = photo();
  std::vector<uint8_t> rgb(size_t(kWidth) * 3);
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, FALSE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = image.pixels + int64_t(kHeight - 1 - int(cinfo.next_scanline)) * image.pitch;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_LibjpegEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#endif

}  // namespace
