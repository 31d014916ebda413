// writebmp: the image's area as a bottom-up BMP with a 40-byte header,
// uncompressed or RLE8.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/bmp/bmp_format.h"
#include "image/image_writers.h"
#include "platform/safe_output.h"
#include "util/bytes.h"

namespace image {

namespace {

constexpr uint32_t kHeadersBytes = 14 + 40;

// One row of the area as it is stored: 1-bit rows moved so that the area's
// left column becomes bit 7 of the first byte, then zero padding.
void store_row(const ImageRecord& image, int32_t y, int32_t width, int bits, uint8_t* out,
               size_t stride) {
  std::memset(out, 0, stride);
  const uint8_t* row = image_row(image, y);
  if (bits != 1) {
    const int bytes = bits / 8;
    std::memcpy(out, row + int64_t(image.left) * bytes, size_t(width) * bytes);
    return;
  }
  const int shift = image.left % 8;
  const uint8_t* src = row + image.left / 8;
  const int32_t whole = (width + 7) / 8;
  for (int32_t i = 0; i < whole; ++i) {
    const uint32_t pair =
        uint32_t(src[i]) << 8 | (shift && i + 1 < (shift + width + 7) / 8 ? src[i + 1] : 0);
    out[i] = uint8_t(pair >> (8 - shift));
  }
  if (const int rest = width % 8) out[whole - 1] &= uint8_t(0xFF << (8 - rest));
}

// RLE8 of one row: pieces of at most 255 bytes; runs of two or more equal
// bytes as (count, value); single bytes gathered into literals, written as
// (0, length, bytes, pad to even) from three bytes on, else as runs of one.
void encode_rle8_row(const uint8_t* row, int32_t width, std::vector<uint8_t>& out) {
  auto flush = [&](const uint8_t* start, int length) {
    if (length >= 3) {
      out.push_back(0);
      out.push_back(uint8_t(length));
      out.insert(out.end(), start, start + length);
      if (length & 1) out.push_back(0);
    } else {
      for (int i = 0; i < length; ++i) {
        out.push_back(1);
        out.push_back(start[i]);
      }
    }
  };
  for (int32_t piece = 0; piece < width; piece += 255) {
    const int32_t end = std::min(width, piece + 255);
    int32_t literal_start = piece;
    int32_t i = piece;
    while (i < end) {
      int32_t run = 1;
      while (i + run < end && row[i + run] == row[i]) ++run;
      if (run >= 2) {
        flush(row + literal_start, i - literal_start);
        out.push_back(uint8_t(run));
        out.push_back(row[i]);
        i += run;
        literal_start = i;
      } else {
        ++i;
      }
    }
    flush(row + literal_start, end - literal_start);
  }
  out.push_back(0);
  out.push_back(0);
}

int write(const char* name, ImageRecord* image, int run_length) {
  if (const int code = validate(image, kBits1_8_24)) return code;
  const int bits = image_bits(*image);
  if (run_length && bits != 8) return ORX_IMAGE_UNSUPPORTED;
  if (!name) return ORX_IMAGE_CANNOT_CREATE;
  const int32_t width = image->right - image->left + 1;
  const int32_t height = image->bottom - image->top + 1;

  // An image without a palette size still needs one in the file: a BMP of
  // 8 bits or fewer with colours used 0 means 2^bits entries, so they are
  // written (the image's palette array always has that room).
  uint32_t entries = 0;
  if (bits <= 8) {
    const uint32_t capacity = 1u << bits;
    entries = image->palette_size ? std::min(image->palette_size, capacity) : capacity;
    if (!image->palette) return ORX_IMAGE_BAD_AREA;
  }

  const size_t stride = size_t(dib_pitch(width, bits));
  std::vector<uint8_t> row(stride);
  std::vector<uint8_t> encoded;
  uint64_t data_bytes = uint64_t(stride) * uint64_t(height);
  if (run_length) {
    for (int32_t y = image->bottom; y >= image->top; --y) {
      encode_rle8_row(image_row(*image, y) + image->left, width, encoded);
    }
    encoded.push_back(0);
    encoded.push_back(1);
    data_bytes = encoded.size();
  }
  const uint32_t pixel_offset = kHeadersBytes + 4 * entries;
  const uint64_t file_size = pixel_offset + data_bytes;
  if (file_size > UINT32_MAX) return ORX_IMAGE_TOO_LARGE;

  uint8_t headers[kHeadersBytes] = {'B', 'M'};
  util::store_le32(headers + 2, uint32_t(file_size));
  util::store_le32(headers + 10, pixel_offset);
  util::store_le32(headers + 14, 40);
  util::store_le32(headers + 18, uint32_t(width));
  util::store_le32(headers + 22, uint32_t(height));
  util::store_le16(headers + 26, 1);
  util::store_le16(headers + 28, uint32_t(bits));
  util::store_le32(headers + 30, run_length ? 1 : 0);
  util::store_le32(headers + 34, uint32_t(data_bytes));
  util::store_le32(headers + 38, uint32_t(image->header->x_pels_per_meter));
  util::store_le32(headers + 42, uint32_t(image->header->y_pels_per_meter));
  util::store_le32(headers + 46, entries);
  util::store_le32(headers + 50, entries);

  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, name)) return ORX_IMAGE_CANNOT_CREATE;
  auto put = [&](const void* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, output.file) == count;
  };
  bool ok = put(headers, sizeof headers);
  if (entries) {
    uint8_t palette[256 * 4];
    std::memcpy(palette, image->palette, size_t(entries) * 4);
    for (uint32_t i = 0; i < entries; ++i) palette[4 * i + 3] = 0;
    ok = ok && put(palette, size_t(entries) * 4);
  }
  if (run_length) {
    ok = ok && put(encoded.data(), encoded.size());
  } else {
    for (int32_t y = image->bottom; ok && y >= image->top; --y) {
      store_row(*image, y, width, bits, row.data(), stride);
      ok = put(row.data(), stride);
    }
  }
  if (!ok || !glint::platform::safe_output_commit(output)) return ORX_IMAGE_SHORT_WRITE;
  return ORX_IMAGE_OK;
}

}  // namespace

int writebmp(const char* name, ImageRecord* image, int run_length) {
  try {
    std::lock_guard<std::mutex> hold(bmp_lock().mutex);
    return write(name, image, run_length);
  } catch (...) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // namespace image
