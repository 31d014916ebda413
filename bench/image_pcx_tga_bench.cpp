// PCX and TGA load throughput on 4096 x 4096 pictures (8-bit and 24-bit
// PCX, 24-bit TGA raw and run-length coded), made at start in memory-backed
// storage where there is some. Beside each, netpbm's reader of the format
// decodes the same file to /dev/null (process start included, which is
// small against a picture of this size), when it is installed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/pcx_tga_writers.h"
#include "orxutil/image.h"

namespace {

constexpr int kSide = 4096;

// Per-process names under /dev/shm when it is writable, else /tmp.
std::string scratch_name(const char* what) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-" + what + "-" + std::to_string(getpid());
}

// Pictures with stretches of equal pixels among noisy ones, as in scans and
// renderings: both kinds of run-length coding get exercised.
void fill_picture(ImageRecord& image, int bytes_per_pixel) {
  // The same seed on every call, so each picture is the same from run to run.
  std::mt19937 rng(7);
  for (int y = 0; y < kSide; ++y) {
    uint8_t* row = image.pixels + int64_t(y) * image.pitch;
    for (int x = 0; x < kSide; ++x) {
      for (int c = 0; c < bytes_per_pixel; ++c) {
        // 64 x 64 tiles alternate like a checkerboard: noisy tiles take bytes below 192, patterned
        // tiles take values up to 127 that stay equal across 16 pixels, so for example x = 0..15
        // on one row form one run.
        const bool noisy = (x / 64 + y / 64) % 2 == 0;
        row[x * bytes_per_pixel + c] =
            noisy ? uint8_t(rng() % 192) : uint8_t((x / 16 * (c + 1) + y / 16) & 0x7F);
      }
    }
  }
}

void put_pcx24(const std::string& name, const ImageRecord& image) {
  // Three planes of bytes per row, each coded as the PCX writer codes a row.
  FILE* f = std::fopen(name.c_str(), "wb");
  // Only the fields set here are non-zero: bytes 8..11 hold kSide - 1 = 4095 twice as
  // little-endian 16-bit values (0xFF then 0x0F), byte 65 the three planes written per row, and
  // bytes 66..67 the bytes per plane row, 4096 as 0x00, 0x10.
  uint8_t header[128] = {10, 5, 1, 8};
  header[8] = header[10] = uint8_t((kSide - 1) & 0xFF);
  header[9] = header[11] = uint8_t((kSide - 1) >> 8);
  header[65] = 3;
  header[66] = uint8_t(kSide & 0xFF);
  header[67] = uint8_t(kSide >> 8);
  header[68] = 1;
  std::fwrite(header, 1, sizeof header, f);
  std::vector<uint8_t> plane(kSide), coded;
  for (int y = 0; y < kSide; ++y) {
    // Memory holds rows bottom up, so the file gets the top row first.
    const uint8_t* row = image.pixels + int64_t(kSide - 1 - y) * image.pitch;
    coded.clear();
    // Pixel bytes 2, 1, 0 in turn, one plane each; each plane is coded on its own, so no run
    // crosses from one plane into the next.
    for (int c = 2; c >= 0; --c) {
      for (int x = 0; x < kSide; ++x) plane[size_t(x)] = row[3 * x + c];
      for (size_t i = 0; i < plane.size();) {
        // Runs stop at 63, the most that a count byte of 192 + run can hold below 256.
        size_t run = 1;
        while (i + run < plane.size() && run < 63 && plane[i + run] == plane[i]) ++run;
        // A single byte under 192 is written bare and anything else gets a count byte: a lone 200
        // becomes 193, 200, and 70 equal bytes v become 255, v, 199, v.
        if (run == 1 && plane[i] < 192) {
          coded.push_back(plane[i]);
        } else {
          coded.push_back(uint8_t(192 + run));
          coded.push_back(plane[i]);
        }
        i += run;
      }
    }
    std::fwrite(coded.data(), 1, coded.size(), f);
  }
  std::fclose(f);
}

// Member initializers run before the constructor body, so all four names are set before it writes
// the files.
struct Files {
  std::string pcx8 = scratch_name("8.pcx");
  std::string pcx24 = scratch_name("24.pcx");
  std::string tga = scratch_name("raw.tga");
  std::string tga_rle = scratch_name("rle.tga");

  Files() {
    ImageRecord indexed{}, colour{};
    allocimage(&indexed, kSide, kSide, 8);
    fill_picture(indexed, 1);
    writepcx(pcx8.c_str(), &indexed);
    allocimage(&colour, kSide, kSide, 24);
    fill_picture(colour, 3);
    put_pcx24(pcx24, colour);
    // The last argument is 0 for the raw file and 1 for the run-length one.
    writetga(tga.c_str(), &colour, 0);
    writetga(tga_rle.c_str(), &colour, 1);
    freeimage(&indexed);
    freeimage(&colour);
  }
  ~Files() {
    for (const std::string* n : {&pcx8, &pcx24, &tga, &tga_rle}) std::remove(n->c_str());
  }
};

const Files& files() {
  // Made on first use; the destructor removes all four files at exit.
  static Files f;
  return f;
}

void report(benchmark::State& state) {
  // Counts pixels, not bytes, so 8-bit and 24-bit loads compare directly: 16.78 Mpixel per
  // iteration, divided by elapsed time.
  state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// The loader is a template argument, so each benchmark calls it directly; the target image is
// allocated once and reused by every iteration.
template <int (*Load)(const char*, ImageRecord*)>
void load_file(benchmark::State& state, const std::string& name, int bits) {
  ImageRecord image{};
  allocimage(&image, kSide, kSide, bits);
  for (auto _ : state) {
    if (Load(name.c_str(), &image) != 0) state.SkipWithError("load failed");
  }
  freeimage(&image);
  report(state);
}

void netpbm(benchmark::State& state, const char* tool, const std::string& name) {
  // The shell's command -v fails when the tool is not on the path, and then the benchmark is
  // skipped.
  if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError("netpbm is not installed");
    return;
  }
  // Each iteration starts a shell and the tool and discards its output; any nonzero exit marks the
  // run as failed.
  const std::string command = std::string(tool) + " " + name + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("decoder failed");
  }
  report(state);
}

void BM_LoadPcx8(benchmark::State& s) { load_file<loadpcx>(s, files().pcx8, 8); }
void BM_NetpbmPcx8(benchmark::State& s) { netpbm(s, "pcxtoppm", files().pcx8); }
void BM_LoadPcx24(benchmark::State& s) { load_file<loadpcx>(s, files().pcx24, 24); }
void BM_NetpbmPcx24(benchmark::State& s) { netpbm(s, "pcxtoppm", files().pcx24); }
void BM_LoadTgaRaw(benchmark::State& s) { load_file<loadtga>(s, files().tga, 24); }
void BM_NetpbmTgaRaw(benchmark::State& s) { netpbm(s, "tgatoppm", files().tga); }
void BM_LoadTgaRle(benchmark::State& s) { load_file<loadtga>(s, files().tga_rle, 24); }
void BM_NetpbmTgaRle(benchmark::State& s) { netpbm(s, "tgatoppm", files().tga_rle); }

// Real time, since netpbm's work runs in child processes whose CPU time the benchmark thread would
// not see; the loaders use it too, so the rates compare.
BENCHMARK(BM_LoadPcx8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetpbmPcx8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPcx24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetpbmPcx24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTgaRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetpbmTgaRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTgaRle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetpbmTgaRle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
