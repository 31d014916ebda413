// Reads arbitrary bytes as a GIF file: information, an image of the size it
// gives (capped), a load into the whole image and into a small inner area,
// the picture written back and read again, and every image of the file
// decoded as the animation source does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/gif/gif_format.h"
#include "image/gif/gif_writer.h"
#include "orxutil/image.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

std::string scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-gif-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = scratch_dir() + "/in.gif";
  const std::string output = scratch_dir() + "/out.gif";
  FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  // Every image, as the media input's animation source reads them.
  image::gif::GifLimits limits;
  limits.max_frame_pixels = kMaxPixels;
  limits.max_frames = 64;
  image::gif::File parsed;
  if (image::gif::parse({data, size}, true, limits, parsed) == image::gif::Error::ok) {
    std::vector<uint8_t> indices;
    for (const auto& frame : parsed.frames) {
      indices.assign(uint64_t(frame.width) * frame.height, 0);
      image::gif::decode({data, size}, frame, indices.data());
    }
  }
  GifAnimationInfo animation{};
  gifanimationinfo(input.c_str(), &animation);

  GifInfo info{};
  if (gifinfo(input.c_str(), &info) != 0 || info.width <= 0 || info.height <= 0) return 0;
  if (int64_t(info.width) * info.height > kMaxPixels) return 0;
  ImageRecord image{};
  if (allocimage(&image, info.width, info.height, info.image_bits) != 0) return 0;
  if (loadgif(input.c_str(), &image) == 0) {
    writegif(output.c_str(), &image);
    ImageRecord back{};
    if (gifinfo(output.c_str(), &info) == 0 &&
        allocimage(&back, info.width, info.height, info.image_bits) == 0) {
      loadgif(output.c_str(), &back);
      freeimage(&back);
    }
  }
  // An inner area from an unaligned column.
  if (image.header->width > 3 && image.header->height > 2) {
    image.left = 3, image.top = 1, image.right = image.header->width - 1, image.bottom = 1;
    loadgif(input.c_str(), &image);
  }
  freeimage(&image);
  return 0;
}
