// Reads arbitrary bytes as a TGA file: information, an image of the size
// it gives (capped), a load into the whole image and into a small inner
// area, then the picture written back and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/pcx_tga_writers.h"
#include "orxutil/image.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

std::string scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-tga-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = scratch_dir() + "/in.tga";
  const std::string output = scratch_dir() + "/out.tga";
  FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  TgaInfo info{};
  if (tgainfo(input.c_str(), &info) != 0) return 0;
  if (int64_t(info.width) * info.height > kMaxPixels) return 0;
  ImageRecord image{};
  if (allocimage(&image, info.width, info.height, info.image_bits) != 0) return 0;
  if (loadtga(input.c_str(), &image) == 0 && info.image_bits == 24) {
    writetga(output.c_str(), &image, int(size & 1));
    ImageRecord back{};
    if (tgainfo(output.c_str(), &info) == 0 &&
        allocimage(&back, info.width, info.height, info.image_bits) == 0) {
      loadtga(output.c_str(), &back);
      freeimage(&back);
    }
  }
  if (image.header->width > 3 && image.header->height > 2) {
    image.left = 3, image.top = 1, image.right = image.header->width - 1, image.bottom = 1;
    loadtga(input.c_str(), &image);
  }
  freeimage(&image);
  ImageRecord alpha{};
  if (allocimage(&alpha, info.width, info.height, 8) == 0) {
    loadtga_alpha(input.c_str(), &alpha);
    freeimage(&alpha);
  }
  return 0;
}
