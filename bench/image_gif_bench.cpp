// GIF decode of a 2048 x 2048 picture of 256 colours (a smooth, photo-like
// picture with noise) with loadgif, and beside it giflib's DGifSlurp on the
// same file when giflib is there. Encode: writegif's time, with its file
// size and netpbm's pamtogif's size for the same pixels as counters.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "image/gif/gif_writer.h"
#include "orxutil/image.h"

#ifdef GLINT_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

// Each picture is 2048 x 2048 at one byte per pixel, so every decode and encode covers 4,194,304
// pixels.
constexpr int kSide = 2048;

// Names carry the process id, so two runs at once do not share files; /dev/shm is used when it is
// writable, else /tmp.
std::string scratch_name(const char* what) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-gif-" + what + "-" + std::to_string(getpid());
}

// Returns the size in bytes, or 0 when stat fails, for example when the file was never written.
double file_size(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// The picture: a 256-entry palette of a colour ramp, indices following a
// smooth field with a little noise, as a quantised photograph looks.
struct Picture {
  ImageRecord image{};
  std::string gif;
  std::string ppm;
  Picture() {
    allocimage(&image, kSide, kSide, 8);
    for (int i = 0; i < 256; ++i) {
      image.palette[4 * i + 0] = uint8_t(i);
      image.palette[4 * i + 1] = uint8_t((i * 3) & 0xFF);
      image.palette[4 * i + 2] = uint8_t(255 - i);
    }
    image.palette_size = 256;
    image.flags = 0;
    // A fixed seed, so every run codes the same picture and file sizes compare between runs.
    std::mt19937 rng(11);
    for (int y = 0; y < kSide; ++y) {
      uint8_t* row = image.pixels + int64_t(y) * image.pitch;
      for (int x = 0; x < kSide; ++x) {
        // v lies between 68 and 252 (128 plus or minus 60, plus up to 63.97 from (x + y) / 64), so
        // with noise of -2..2 the result stays within 66..253 and the & 0xFF never wraps.
        const double v = 128 + 60 * std::sin(x / 97.0) * std::cos(y / 131.0) + (x + y) / 64.0;
        row[x] = uint8_t(int(v + int(rng() % 5) - 2) & 0xFF);
      }
    }
    gif = scratch_name("in.gif");
    writegif(gif.c_str(), &image);
    ppm = scratch_name("in.ppm");
    // The same pixels as 8-bit RGB for pamtogif: palette entries hold blue, green, red, so bytes
    // 2, 1, 0 are written, and rows are taken last in memory first, which puts the top row first.
    FILE* f = std::fopen(ppm.c_str(), "wb");
    std::fprintf(f, "P6\n%d %d\n255\n", kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
      const uint8_t* row = image.pixels + int64_t(kSide - 1 - y) * image.pitch;
      for (int x = 0; x < kSide; ++x) {
        const uint8_t* e = image.palette + 4 * row[x];
        const uint8_t rgb[3] = {e[2], e[1], e[0]};
        std::fwrite(rgb, 1, 3, f);
      }
    }
    std::fclose(f);
  }
  ~Picture() {
    freeimage(&image);
    std::remove(gif.c_str());
    std::remove(ppm.c_str());
  }
};

// Built on first call, so the files exist before any benchmark reads them; the destructor removes
// them at exit.
Picture& picture() {
  static Picture p;
  return p;
}

void BM_GifDecode(benchmark::State& state) {
  Picture& p = picture();
  ImageRecord image{};
  // Allocated once outside the loop; loadgif decodes into it on each iteration.
  allocimage(&image, kSide, kSide, 8);
  for (auto _ : state) {
    if (loadgif(p.gif.c_str(), &image) != 0) state.SkipWithError("loadgif failed");
    benchmark::DoNotOptimize(image.pixels[0]);
  }
  freeimage(&image);
  // One byte of palette index per pixel.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond);

#ifdef GLINT_HAVE_GIFLIB
void BM_GifDecodeGiflib(benchmark::State& state) {
  Picture& p = picture();
  for (auto _ : state) {
    int error = 0;
    // Each iteration opens, decodes every image and closes, so opening the file is timed just as
    // it is for loadgif.
    GifFileType* gif = DGifOpenFileName(p.gif.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    if (gif) {
      benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
      DGifCloseFile(gif, &error);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_GifDecodeGiflib)->Unit(benchmark::kMillisecond);
#endif

void BM_GifEncode(benchmark::State& state) {
  Picture& p = picture();
  // Each iteration overwrites the same file, so the bytes counter is the size of the last write.
  const std::string out = scratch_name("out.gif");
  for (auto _ : state) {
    if (writegif(out.c_str(), &p.image) != 0) state.SkipWithError("writegif failed");
  }
  state.counters["bytes"] = file_size(out);
  const std::string peer = scratch_name("peer.gif");
  // Run once, after timing; the peer's size is reported only when pamtogif exits with 0, so a
  // missing tool leaves that counter out.
  const std::string command = "pamtogif " + p.ppm + " > " + peer + " 2>/dev/null";
  if (std::system(command.c_str()) == 0) state.counters["pamtogif_bytes"] = file_size(peer);
  std::remove(out.c_str());
  std::remove(peer.c_str());
}
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond);

}  // namespace
