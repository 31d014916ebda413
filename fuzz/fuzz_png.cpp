// Reads arbitrary bytes as a PNG file: the header, an image of the size it
// gives (capped), a load into the whole image, into a small inner area and
// as colours, the alpha channel, then the picture written back and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/png/png.h"
#include "orxutil/image.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

std::string scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-png-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = scratch_dir() + "/in.png";
  const std::string output = scratch_dir() + "/out.png";
  FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  PngInfo info{};
  if (pngheader(input.c_str(), &info) != 0) return 0;
  if (int64_t(info.width) * info.height > kMaxPixels) return 0;
  ImageRecord image{};
  if (allocimage(&image, info.width, info.height, info.image_bits) != 0) return 0;
  if (readpng(input.c_str(), &image) == 0) {
    writepng(output.c_str(), &image, int(size % 13));
    PngInfo back_info{};
    ImageRecord back{};
    if (pngheader(output.c_str(), &back_info) == 0 &&
        allocimage(&back, back_info.width, back_info.height, back_info.image_bits) == 0) {
      readpng(output.c_str(), &back);
      freeimage(&back);
    }
  }
  if (image.header->width > 3 && image.header->height > 2) {
    image.left = 3, image.top = 1, image.right = image.header->width - 1, image.bottom = 1;
    readpng(input.c_str(), &image);
  }
  freeimage(&image);
  ImageRecord colour{};
  if (allocimage(&colour, info.width, info.height, 24) == 0) {
    readpng(input.c_str(), &colour);
    freeimage(&colour);
  }
  ImageRecord alpha{};
  if (allocimage(&alpha, info.width, info.height, 8) == 0) {
    readpng_alpha(input.c_str(), &alpha);
    freeimage(&alpha);
  }
  return 0;
}
