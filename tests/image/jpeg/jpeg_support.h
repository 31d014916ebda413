// Helpers of the JPEG tests: fixtures made by the libjpeg-turbo tools and
// ImageMagick, their reference decodes, loading through loadjpg, picture
// comparison, and finding and patching marker segments.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_test_support.h"
#include "orxutil/image.h"
#include "support/temp_dir.h"

namespace jpeg_test {

using glint::test::Rgb;

// A photo-like picture (fractal plasma) of odd size, so that MCUs are cut at
// the right and bottom edges.
inline std::string make_source(const glint::test::TempDir& dir, int w, int h,
                               const std::string& name = "src.ppm") {
  const std::string path = dir.file(name);
  const std::string command = "convert -seed 7 -size " + std::to_string(w) + "x" +
                              std::to_string(h) + " plasma:fractal -blur 0x1 -depth 8 ppm:" + path;
  return std::system(command.c_str()) == 0 ? path : "";
}

inline bool shell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// The reference decode: integer IDCT, samples repeated for upsampling.
inline Rgb djpeg_reference(const std::string& jpeg) {
  return glint::test::parse_ppm(glint::test::run_command("djpeg -dct int -nosmooth -pnm '" + jpeg +
                                                         "' 2>/dev/null | ppmtoppm 2>/dev/null"));
}

// The reference decoder's default decode: interpolated chrominance.
inline Rgb smoothed_reference(const std::string& jpeg) {
  return glint::test::parse_ppm(glint::test::run_command("djpeg -dct int -pnm '" + jpeg +
                                                         "' 2>/dev/null | ppmtoppm 2>/dev/null"));
}

inline std::string read_file(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    std::fclose(f);
  }
  return out;
}

// Loads a JPEG through jpeginfo and loadjpg into an image of its size;
// returns loadjpg's result and the picture as RGB.
inline int load(const std::string& path, Rgb& out, JpegInfo* info_out = nullptr) {
  JpegInfo info{};
  const int rc = jpeginfo(path.c_str(), &info);
  if (info_out) *info_out = info;
  if (rc != 0) return rc;
  ImageRecord image{};
  if (allocimage(&image, info.width, info.height, info.image_bits) != 0) return -1000;
  const int loaded = loadjpg(path.c_str(), &image);
  out.width = info.width;
  out.height = info.height;
  out.pixels.resize(size_t(info.width) * info.height * 3);
  for (int y = 0; y < info.height; ++y)
    for (int x = 0; x < info.width; ++x)
      glint::test::pixel_rgb(image, x, y, &out.pixels[(size_t(y) * info.width + x) * 3]);
  freeimage(&image);
  return loaded;
}

struct Difference {
  int max = 0;
  double psnr = 0;
};

inline Difference difference(const Rgb& a, const Rgb& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
    d.max = 999;
    return d;
  }
  double squares = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int e = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    d.max = std::max(d.max, e);
    squares += double(e) * e;
  }
  const double mse = squares / double(a.pixels.size());
  d.psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  return d;
}

// Offset of the first marker `marker` (the 0xFF byte) among the segments
// before the first scan's data, or std::string::npos.
inline size_t find_marker(const std::string& jpeg, uint8_t marker, size_t from = 2) {
  size_t at = from;
  while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF) {
    const uint8_t m = uint8_t(jpeg[at + 1]);
    if (m == marker) return at;
    if (m == 0xDA) return std::string::npos;
    at += 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]));
  }
  return std::string::npos;
}

}  // namespace jpeg_test
