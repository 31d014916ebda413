// TIFF: LZW decode and encode of a 4096 x 4096 RGB picture (argument 0:
// photo-like, smooth fields with a grain of +-3 in every sample, which LZW
// cannot shrink; argument 1: the same fields without grain), and Group 4 decode of a 2480 x 3508
// page (text-like: lines of small marks). Ours beside libtiff on the same files and with the same
// strips, when libtiff is there. Rates in bytes/s of decoded pixels; the G4 decode also as pages/s
// (items).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/tiff/tiff.h"
#include "orxutil/image.h"

#ifdef GLINT_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

// Per-process names under /dev/shm when it is writable, else /tmp.
std::string scratch_name(const char* what) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/glint-bench-tiff-" + what + "-" + std::to_string(getpid());
}

// Holds one 4096 x 4096 picture twice, as a bottom-up blue-green-red ImageRecord for our writer
// and as top-first RGB in rgb for libtiff, together with the LZW file written from it and a G4
// page file.
struct Picture {
  ImageRecord image{};
  std::string lzw, g4;
  std::vector<uint8_t> rgb;  // rows top first, red green blue (libtiff's input)
  static constexpr int kSide = 4096;

  explicit Picture(int grain) {
    allocimage(&image, kSide, kSide, 24);
    // A fixed seed, so the grainy picture is the same on every run.
    std::mt19937 rng(5);
    rgb.resize(size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y) {
      // Image row kSide - 1 - y holds picture row y, so both copies carry the same pixels, each in
      // its own layout.
      uint8_t* row = image.pixels + int64_t(kSide - 1 - y) * image.pitch;
      for (int x = 0; x < kSide; ++x) {
        const double a = std::sin(x / 211.0) * std::cos(y / 157.0), b = std::sin((x + y) / 301.0);
        // grain = 3 gives rng() % 7 - 3, noise in -3..3; grain 0 calls no rng and adds nothing.
        const int noise = grain ? int(rng() % uint32_t(2 * grain + 1)) - grain : 0;
        const uint8_t r = uint8_t(std::clamp(128 + 100 * a + noise, 0.0, 255.0));
        const uint8_t g = uint8_t(std::clamp(128 + 90 * b + noise, 0.0, 255.0));
        const uint8_t bl = uint8_t(std::clamp(100 + 60 * a * b + x / 64.0 + noise, 0.0, 255.0));
        row[3 * x] = bl;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
        uint8_t* p = rgb.data() + (size_t(y) * kSide + x) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = bl;
      }
    }
    // The names depend on the grain, so the two pictures never share files.
    lzw = scratch_name(grain ? "lzw-grain.tif" : "lzw-smooth.tif");
    writetif(lzw.c_str(), &image, kTiffLzw, -1);
    g4 = scratch_name(grain ? "g4-a.tif" : "g4-b.tif");
    ImageRecord page{};
    // One bit per pixel, so a row of 2480 pixels needs 310 bytes.
    allocimage(&page, 2480, 3508, 1);
    // Lines of text: marks of a few pixels on every 40th band of 24 rows.
    for (int y = 150; y < 3350; ++y) {
      // Rows 150..3349 with y % 40 below 24 give bands of 24 text rows separated by 16 blank rows,
      // 80 bands in all, from 160..183 to 3320..3343.
      if ((y % 40) >= 24) continue;
      // Bottom-up rows: picture row y is stored at 3507 - y.
      uint8_t* row = page.pixels + int64_t(3507 - y) * page.pitch;
      for (int x = 200; x < 2280; ++x) {
        // A multiplicative hash of each 3 x 2 pixel block decides its marks: blocks whose hash
        // bits give 0 or 1 modulo 5 are set, and x % 23 < 17 leaves a 6-pixel gap every 23 pixels.
        const uint32_t h = uint32_t(x / 3) * 2654435761u ^ uint32_t(y / 2) * 40503u;
        // Most significant bit first: x = 200 sets bit 0x80 of byte 25.
        if ((h >> 13) % 5 < 2 && (x % 23) < 17) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    }
    // Index 0 black, 1 white: the marks above are white on black; invert the
    // palette so they are black marks on white.
    std::swap(page.palette[0], page.palette[4]);
    std::swap(page.palette[1], page.palette[5]);
    std::swap(page.palette[2], page.palette[6]);
    // Both pictures write an identical page; the G4 benchmarks read the grainy picture's copy.
    writetif(g4.c_str(), &page, kTiffFaxG4, -1);
    freeimage(&page);
  }
  ~Picture() {
    freeimage(&image);
    std::remove(lzw.c_str());
    std::remove(g4.c_str());
  }
};

// Argument 0: with grain; 1: smooth.
Picture& picture(int64_t which = 0) {
  // Two function statics, each built only on its first request; any argument other than 0 gives
  // the smooth picture, and the G4 benchmarks use the default, so they build the grainy one.
  if (which == 0) {
    static Picture grainy(3);
    return grainy;
  }
  static Picture smooth(0);
  return smooth;
}

void BM_TiffLzwDecode(benchmark::State& state) {
  Picture& p = picture(state.range(0));
  ImageRecord out{};
  // Allocated once; loadtif decodes into it on each iteration.
  allocimage(&out, Picture::kSide, Picture::kSide, 24);
  for (auto _ : state) {
    if (loadtif(p.lzw.c_str(), &out) != 0) state.SkipWithError("loadtif failed");
    benchmark::DoNotOptimize(out.pixels);
  }
  // Three bytes per decoded pixel: 50,331,648 bytes per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * Picture::kSide * Picture::kSide * 3);
  freeimage(&out);
}
BENCHMARK(BM_TiffLzwDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TiffLzwEncode(benchmark::State& state) {
  Picture& p = picture(state.range(0));
  const std::string name = scratch_name("enc.tif");
  for (auto _ : state)
    if (writetif(name.c_str(), &p.image, kTiffLzw, -1) != 0) state.SkipWithError("writetif failed");
  // Zero-initialised, so the counter reads 0 if stat fails; the size is that of the last
  // iteration's file, in decimal megabytes.
  struct stat st {};
  stat(name.c_str(), &st);
  state.counters["file_MB"] = double(st.st_size) / 1e6;
  std::remove(name.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * Picture::kSide * Picture::kSide * 3);
}
BENCHMARK(BM_TiffLzwEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TiffG4Decode(benchmark::State& state) {
  Picture& p = picture();
  ImageRecord out{};
  allocimage(&out, 2480, 3508, 1);
  for (auto _ : state) {
    if (loadtif(p.g4.c_str(), &out) != 0) state.SkipWithError("loadtif failed");
    benchmark::DoNotOptimize(out.pixels);
  }
  // One page per iteration: a rate of pages per second, with no byte rate.
  state.SetItemsProcessed(int64_t(state.iterations()));
  freeimage(&out);
}
BENCHMARK(BM_TiffG4Decode)->Unit(benchmark::kMillisecond);

#ifdef GLINT_HAVE_LIBTIFF
// libtiff reads every strip of a file into one buffer.
bool libtiff_read(const std::string& name, std::vector<uint8_t>& buffer) {
  TIFF* t = TIFFOpen(name.c_str(), "r");
  if (!t) return false;
  const tstrip_t strips = TIFFNumberOfStrips(t);
  const tmsize_t strip_size = TIFFStripSize(t);
  // Sized for every strip at full strip size; resizing to the same size on later calls keeps the
  // existing allocation.
  buffer.resize(size_t(strip_size) * strips);
  bool ok = true;
  // Every strip is read even after one fails, and any failure makes the result false.
  for (tstrip_t s = 0; s < strips; ++s)
    if (TIFFReadEncodedStrip(t, s, buffer.data() + size_t(s) * size_t(strip_size), strip_size) < 0)
      ok = false;
  TIFFClose(t);
  return ok;
}

void BM_LibtiffLzwDecode(benchmark::State& state) {
  Picture& p = picture(state.range(0));
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    if (!libtiff_read(p.lzw, buffer)) state.SkipWithError("libtiff failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Picture::kSide * Picture::kSide * 3);
}
BENCHMARK(BM_LibtiffLzwDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibtiffLzwEncode(benchmark::State& state) {
  Picture& p = picture(state.range(0));
  const std::string name = scratch_name("libenc.tif");
  // Rows per strip for strips of at most 16384 bytes, with at least one row: 16384 / 12288 = 1, so
  // each of the 4096 rows is its own strip.
  const uint32_t rows = 16384 / (Picture::kSide * 3) ? 16384 / (Picture::kSide * 3) : 1;
  for (auto _ : state) {
    TIFF* t = TIFFOpen(name.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, Picture::kSide);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, Picture::kSide);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    const size_t row_bytes = size_t(Picture::kSide) * 3;
    // y steps by rows and s counts strips; n trims the last strip when the height is not a
    // multiple of rows.
    for (uint32_t y = 0, s = 0; y < uint32_t(Picture::kSide); y += rows, ++s) {
      const uint32_t n = std::min<uint32_t>(rows, uint32_t(Picture::kSide) - y);
      // rgb is top-first red-green-blue, the sample order that PHOTOMETRIC_RGB with contiguous
      // planes describes.
      TIFFWriteEncodedStrip(t, s, p.rgb.data() + y * row_bytes, tmsize_t(n * row_bytes));
    }
    TIFFClose(t);
  }
  struct stat st {};
  stat(name.c_str(), &st);
  state.counters["file_MB"] = double(st.st_size) / 1e6;
  std::remove(name.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * Picture::kSide * Picture::kSide * 3);
}
BENCHMARK(BM_LibtiffLzwEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibtiffG4Decode(benchmark::State& state) {
  Picture& p = picture();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    if (!libtiff_read(p.g4, buffer)) state.SkipWithError("libtiff failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LibtiffG4Decode)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
