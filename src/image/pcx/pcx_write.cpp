// PCX writing: one plane of the image's 1 or 8 bits, each row run-length
// coded on its own, the palette in the header (up to 16 entries) or in 769
// bytes after the pixels.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/image_validate.h"
#include "image/pcx_tga_writers.h"
#include "orxutil/image.h"
#include "platform/safe_output.h"
#include "util/bytes.h"

namespace image {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr int kMaxRun = 63;

// Appends one run-length coded row: runs of at most 63 equal bytes; a single
// byte that could be taken for a count (192 and above) goes out as a run.
void encode_row(const uint8_t* row, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    const uint8_t v = row[i];
    size_t run = 1;
    while (i + run < size && run < kMaxRun && row[i + run] == v) ++run;
    if (run == 1 && v < 192) {
      out.push_back(v);
    } else {
      out.push_back(uint8_t(192 + run));
      out.push_back(v);
    }
    i += run;
  }
}

// The area's bytes of image row y, 1-bit rows shifted so that the area's
// left column becomes the top bit of the first byte; the rest of `line` is 0.
void area_row(const ImageRecord& image, int32_t y, std::vector<uint8_t>& line) {
  std::fill(line.begin(), line.end(), uint8_t(0));
  const uint8_t* row = image_row(image, y);
  const int32_t columns = image.right - image.left + 1;
  if (image_bits(image) == 8) {
    std::memcpy(line.data(), row + image.left, size_t(columns));
    return;
  }
  const int shift = image.left % 8;
  const uint8_t* src = row + image.left / 8;
  const size_t bytes = size_t(columns + 7) / 8;
  const size_t src_bytes = size_t(image.left % 8 + columns + 7) / 8;
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned hi = src[i];
    const unsigned lo = i + 1 < src_bytes ? src[i + 1] : 0;
    line[i] = uint8_t((hi << shift | lo >> (8 - shift)) & 0xFF);
  }
  if (const int rest = columns % 8) line[bytes - 1] &= uint8_t(0xFF00 >> rest);
}

int write(const char* name, ImageRecord* image) {
  if (const int rc = validate(image, kBits1_8_24)) return rc;
  const int bits = image_bits(*image);
  if (bits != 1 && bits != 8) return ORX_IMAGE_BAD_BITS;
  if (!name) return ORX_IMAGE_BAD_AREA;
  const int64_t columns = int64_t(image->right) - image->left + 1;
  const int64_t rows = int64_t(image->bottom) - image->top + 1;
  if (columns > 65535 || rows > 65535) return ORX_IMAGE_TOO_LARGE;

  // A palette size of 0 means the whole palette array of the image.
  const uint32_t capacity = 1u << bits;
  const uint32_t entries =
      !image->palette ? 0
                      : (image->palette_size ? std::min(image->palette_size, capacity) : capacity);
  const size_t row_bytes = size_t(columns * bits + 7) / 8;
  const size_t bytes_per_line = row_bytes + (row_bytes & 1);

  std::array<uint8_t, kHeaderSize> header{};
  header[0] = 10;
  header[1] = entries ? 5 : 3;
  header[2] = 1;
  header[3] = uint8_t(bits);
  util::store_le16(&header[4], uint32_t(image->left));
  util::store_le16(&header[6], uint32_t(image->top));
  util::store_le16(&header[8], uint32_t(image->right));
  util::store_le16(&header[10], uint32_t(image->bottom));
  util::store_le16(&header[12], 640);
  util::store_le16(&header[14], 480);
  if (entries && (bits == 1 || entries <= 16)) {
    for (uint32_t i = 0; i < std::min(entries, 16u); ++i) {
      header[16 + 3 * i] = image->palette[4 * i + 2];
      header[16 + 3 * i + 1] = image->palette[4 * i + 1];
      header[16 + 3 * i + 2] = image->palette[4 * i];
    }
  }
  header[65] = 1;
  util::store_le16(&header[66], uint32_t(bytes_per_line));
  util::store_le16(&header[68], 1);

  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (std::fwrite(header.data(), 1, header.size(), output.file) != header.size())
    return ORX_IMAGE_SHORT_WRITE;
  std::vector<uint8_t> line(bytes_per_line);
  std::vector<uint8_t> coded;
  coded.reserve(2 * bytes_per_line);
  for (int32_t y = image->top; y <= image->bottom; ++y) {
    area_row(*image, y, line);
    coded.clear();
    encode_row(line.data(), line.size(), coded);
    if (std::fwrite(coded.data(), 1, coded.size(), output.file) != coded.size())
      return ORX_IMAGE_SHORT_WRITE;
  }
  if (entries > 16) {
    std::array<uint8_t, 769> tail{};
    tail[0] = 12;
    for (uint32_t i = 0; i < entries; ++i) {
      tail[1 + 3 * i] = image->palette[4 * i + 2];
      tail[2 + 3 * i] = image->palette[4 * i + 1];
      tail[3 + 3 * i] = image->palette[4 * i];
    }
    if (std::fwrite(tail.data(), 1, tail.size(), output.file) != tail.size())
      return ORX_IMAGE_SHORT_WRITE;
  }
  return glint::platform::safe_output_commit(output) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

}  // namespace
}  // namespace image

int writepcx(const char* name, ImageRecord* image) {
  std::lock_guard guard(image::pcx_lock().mutex);
  try {
    return image::write(name, image);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
