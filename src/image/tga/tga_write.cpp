// TGA writing: 24-bit true colour, bottom-left origin, raw (type 2) or
// run-length coded (type 10), a 46-byte identification and the footer of
// the second version of the format (no extension or developer area).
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

constexpr size_t kHeaderSize = 18;
constexpr size_t kIdLength = 46;
constexpr char kIdentification[] = "Tamber Image";
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // written with its terminating zero
constexpr size_t kMaxPacket = 128;

bool same(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Equal pixels from `i` on, at most a packet's worth.
size_t run_at(const uint8_t* row, size_t i, size_t count) {
  size_t n = 1;
  while (i + n < count && n < kMaxPacket && same(row + 3 * i, row + 3 * (i + n))) ++n;
  return n;
}

// Appends the packets of one row of `count` pixels. Runs of two or more
// become run packets, except a pair between single pixels, which costs less
// inside the surrounding raw packet.
void encode_row(const uint8_t* row, size_t count, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < count) {
    const size_t run = run_at(row, i, count);
    if (run >= 2) {
      out.push_back(uint8_t(128 + run - 1));
      out.insert(out.end(), row + 3 * i, row + 3 * i + 3);
      i += run;
      continue;
    }
    const size_t start = i;
    while (i < count && i - start < kMaxPacket) {
      const size_t r = run_at(row, i, count);
      if (r == 1) {
        ++i;
      } else if (r == 2 && i > start && i + 2 < count && i + 2 - start < kMaxPacket &&
                 run_at(row, i + 2, count) == 1) {
        i += 2;
      } else {
        break;
      }
    }
    out.push_back(uint8_t(i - start - 1));
    out.insert(out.end(), row + 3 * start, row + 3 * i);
  }
}

int write(const char* name, ImageRecord* image, bool run_length) {
  if (const int rc = validate(image, kBits1_8_16_24)) return rc;
  if (image_bits(*image) != 24) return ORX_IMAGE_BAD_BITS;
  if (!name) return ORX_IMAGE_BAD_AREA;
  const int64_t columns = int64_t(image->right) - image->left + 1;
  const int64_t rows = int64_t(image->bottom) - image->top + 1;
  if (columns > 65535 || rows > 65535) return ORX_IMAGE_TOO_LARGE;

  std::array<uint8_t, kHeaderSize + kIdLength> head{};
  head[0] = kIdLength;
  head[2] = run_length ? 10 : 2;
  util::store_le16(&head[12], uint32_t(columns));
  util::store_le16(&head[14], uint32_t(rows));
  head[16] = 24;
  std::memcpy(&head[kHeaderSize], kIdentification, sizeof kIdentification - 1);

  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  if (std::fwrite(head.data(), 1, head.size(), output.file) != head.size())
    return ORX_IMAGE_SHORT_WRITE;
  const size_t row_bytes = size_t(columns) * 3;
  std::vector<uint8_t> coded;
  if (run_length) coded.reserve(row_bytes + row_bytes / 3 + 1);
  for (int32_t y = image->bottom; y >= image->top; --y) {
    const uint8_t* row = image_row(*image, y) + size_t(image->left) * 3;
    const uint8_t* bytes = row;
    size_t size = row_bytes;
    if (run_length) {
      coded.clear();
      encode_row(row, size_t(columns), coded);
      bytes = coded.data();
      size = coded.size();
    }
    if (std::fwrite(bytes, 1, size, output.file) != size) return ORX_IMAGE_SHORT_WRITE;
  }
  std::array<uint8_t, 8 + sizeof kSignature> footer{};
  std::memcpy(&footer[8], kSignature, sizeof kSignature);
  if (std::fwrite(footer.data(), 1, footer.size(), output.file) != footer.size())
    return ORX_IMAGE_SHORT_WRITE;
  return glint::platform::safe_output_commit(output) ? ORX_IMAGE_OK : ORX_IMAGE_SHORT_WRITE;
}

}  // namespace
}  // namespace image

int writetga(const char* name, ImageRecord* image, int run_length) {
  std::lock_guard guard(image::tga_lock().mutex);
  try {
    return image::write(name, image, run_length != 0);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
