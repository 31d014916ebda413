// Reads arbitrary bytes as a JPEG datastream: decoded from memory into a
// small clipped colour or grey destination (the form the TIFF reader uses)
// by the AVX2 and by the plain code, which must agree; then as a file
// through jpeginfo and loadjpg (size capped), and a picture that loads is
// written back (sequential, progressive or with a thumbnail) and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/jpeg/jpeg.h"
#include "orxutil/image.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 18;

std::string scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-jpeg-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image::JpegDecodeRequest request;
  request.data = {data, size};
  request.limits.max_pixels = uint64_t(kMaxPixels);
  request.colour = size % 3 == 0 ? image::JpegColour::none : image::JpegColour::automatic;
  request.smooth_chroma = size % 5 < 2;
  // The AVX2 and the plain code must agree on any input, damaged or not.
  std::vector<uint8_t> pixels[2];
  int results[2];
  for (int simd = 0; simd < 2; ++simd) {
    image::jpeg_set_simd(simd == 1);
    pixels[simd].assign(48 * 40 * 3, 0);
    image::JpegDestination out{pixels[simd].data(), 48 * 3, 48, 40, image::JpegPixels::rgb};
    results[simd] = image::jpeg_decode(request, out);
    if (results[simd] == ORX_IMAGE_BAD_BITS) {
      out.pixels = image::JpegPixels::grey;
      results[simd] = image::jpeg_decode(request, out);
    }
  }
  if (results[0] != results[1] || pixels[0] != pixels[1]) std::abort();
  // The file entry points and the writer with one code or the other.
  image::jpeg_set_simd(size % 2 == 0);

  const std::string input = scratch_dir() + "/in.jpg";
  const std::string output = scratch_dir() + "/out.jpg";
  FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  JpegInfo info{};
  if (jpeginfo(input.c_str(), &info) != 0) return 0;
  if (int64_t(info.width) * info.height > kMaxPixels) return 0;
  ImageRecord picture{};
  if (allocimage(&picture, info.width, info.height, info.image_bits) != 0) return 0;
  if (loadjpg(input.c_str(), &picture) == 0) {
    const int flags = int(size % 3) | (size % 5 == 0 ? image::kJpegThumbnail : 0);
    if (image::writejpg(output.c_str(), &picture, int(size % 101), flags) == 0) {
      JpegInfo back_info{};
      ImageRecord back{};
      if (jpeginfo(output.c_str(), &back_info) == 0 &&
          allocimage(&back, back_info.width, back_info.height, back_info.image_bits) == 0) {
        loadjpg(output.c_str(), &back);
        freeimage(&back);
      }
    }
  }
  freeimage(&picture);
  return 0;
}
