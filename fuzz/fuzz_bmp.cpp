// Reads arbitrary bytes as a BMP file: information, a load into an image
// made from that information (sides capped) and into a small image with an
// offset area, then writes the loaded image back, uncompressed and RLE8.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_writers.h"
#include "orxutil/image.h"

namespace {

// A plain array, so that it outlives the exit handler that empties it.
char scratch[] = "/tmp/fuzz-bmp-XXXXXX";

std::string scratch_dir() {
  static const bool made = [] {
    if (!mkdtemp(scratch)) std::abort();
    std::atexit([] {
      std::remove((std::string(scratch) + "/in.bmp").c_str());
      std::remove((std::string(scratch) + "/out.bmp").c_str());
      rmdir(scratch);
    });
    return true;
  }();
  (void)made;
  return scratch;
}

int image_bits_for(const ORXBitmapInfoHeader& info) {
  if (info.bit_count == 1) return 1;
  return info.bit_count <= 8 ? 8 : 24;
}

void load_and_write(const std::string& input, int32_t width, int32_t height, int bits,
                    bool offset_area) {
  ImageRecord image{};
  if (allocimage(&image, width, height, bits) != 0) return;
  if (offset_area) {
    image.left = width / 3;
    image.top = height / 4;
  }
  loadbmp(input.c_str(), &image);
  const std::string output = scratch_dir() + "/out.bmp";
  image::writebmp(output.c_str(), &image, 0);
  if (bits == 8) image::writebmp(output.c_str(), &image, 1);
  freeimage(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = scratch_dir() + "/in.bmp";
  FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  ORXBitmapInfoHeader info{};
  if (bmpinfo(input.c_str(), &info) == 0) {
    const int32_t width = info.width > 512 ? 512 : info.width;
    const int32_t height = info.height > 512 ? 512 : info.height;
    load_and_write(input, width, height, image_bits_for(info), false);
  }
  // A fixed small image too: wrong depths, clipping against the area.
  load_and_write(input, 7, 5, size % 3 == 0 ? 1 : size % 3 == 1 ? 8 : 24, true);
  return 0;
}
