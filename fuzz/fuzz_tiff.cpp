// Reads arbitrary bytes as a TIFF file: the page count, every page's
// information and format check, a load into an image of the size it gives
// (capped; strips, tiles, planes, YCbCr units, every orientation), into a
// small inner area, the alpha of a page with alpha, a page appended to a
// copy, and the strip decoders run straight on the bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/tiff/tiff.h"
#include "image/tiff/tiff_codecs.h"
#include "orxutil/image.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;
constexpr uint32_t kMaxPages = 8;

std::string scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/fuzz-tiff-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

void write_file(const std::string& name, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

void load_page(const std::string& input, uint32_t page) {
  TiffInfo info{};
  bool alpha = false;
  if (image::tiff::info_page(input.c_str(), page, info, alpha) != 0) return;
  image::tiff::check_page(input.c_str(), page);
  if (info.width <= 0 || info.height <= 0 || int64_t(info.width) * info.height > kMaxPixels) return;
  ImageRecord image{};
  if (allocimage(&image, info.width, info.height, info.image_bits) != 0) return;
  image::tiff::load_page(input.c_str(), page, &image);
  if (image.header->width > 3 && image.header->height > 2) {
    image.left = 3, image.top = 1, image.right = image.header->width - 1, image.bottom = 1;
    image::tiff::load_page(input.c_str(), page, &image);
  }
  if (alpha) {
    ImageRecord a{};
    if (allocimage(&a, info.width, info.height, 8) == 0) {
      image::tiff::load_page_alpha(input.c_str(), page, &a);
      freeimage(&a);
    }
  }
  freeimage(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = scratch_dir() + "/in.tif";
  write_file(input, data, size);

  uint32_t pages = 0;
  if (image::tiff::page_count(input.c_str(), pages) == 0) {
    for (uint32_t p = 0; p < pages && p < kMaxPages; ++p) load_page(input, p);
    uint32_t position = 0;
    image::tiff::find_page(input.c_str(), 1, position);
    // A page appended to the file (which rewrites it) reads back.
    ImageRecord small{};
    if (allocimage(&small, 9, 3, 1) == 0) {
      if (writetif(input.c_str(), &small, 4, 1) == 0) load_page(input, pages);
      freeimage(&small);
    }
  }

  // The strip decoders on the raw bytes.
  const std::span<const uint8_t> bytes{data, size};
  std::vector<uint8_t> out(4096);
  image::tiff::lzw_decode(bytes, out);
  image::tiff::packbits_decode(bytes, out);
  image::tiff::deflate_decode(bytes, out);
  const uint32_t width = size ? 1 + data[0] % 200 : 8;
  for (const auto coding : {image::tiff::Fax::mh, image::tiff::Fax::t4, image::tiff::Fax::t6}) {
    image::tiff::FaxStrip strip{coding, size > 1 && (data[1] & 1), width, 16, (width + 7) / 8};
    out.assign(strip.stride * strip.rows, 0);
    image::tiff::fax_decode(bytes, strip, out);
  }
  return 0;
}
