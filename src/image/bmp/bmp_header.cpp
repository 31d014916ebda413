// BMP headers: the 14-byte file header, the information header in its
// 12-byte (core) and 40-byte-or-longer forms, the bit-field masks and the
// palette's place; and bmpinfo, which reports them.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "image/bmp/bmp_format.h"

namespace image {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBitFields = 3;

bool read_exact(ImageInput& input, uint64_t offset, uint8_t* destination, size_t count) {
  input_seek(input, offset);
  return input_read(input, destination, count) == count;
}

// The 40-byte form of a 12-byte core header: 16-bit sides, planes and bits.
void widen_core_header(const uint8_t* p, ORXBitmapInfoHeader& info) {
  info = {};
  info.size = kCoreHeaderBytes;
  info.width = le16(p + 4);
  info.height = le16(p + 6);
  info.planes = le16(p + 8);
  info.bit_count = le16(p + 10);
}

void read_info_header(const uint8_t* p, ORXBitmapInfoHeader& info) {
  info.size = le32(p);
  info.width = int32_t(le32(p + 4));
  info.height = int32_t(le32(p + 8));
  info.planes = le16(p + 12);
  info.bit_count = le16(p + 14);
  info.compression = le32(p + 16);
  info.size_image = le32(p + 20);
  info.x_pels_per_meter = int32_t(le32(p + 24));
  info.y_pels_per_meter = int32_t(le32(p + 28));
  info.colours_used = le32(p + 32);
  info.colours_important = le32(p + 36);
}

}  // namespace

FormatLock& bmp_lock() {
  static FormatLock lock;
  return lock;
}

int bmp_image_bits(int file_bits, uint32_t compression) {
  switch (file_bits) {
    case 1:
      return compression <= 3 ? 1 : 0;
    case 4:
      return compression == 0 || compression == 2 ? 8 : 0;
    case 8:
      return compression == 0 || compression == 1 ? 8 : 0;
    case 16:
    case 32:
      return compression == 0 || compression == kBitFields ? 24 : 0;
    case 24:
      return compression <= 3 ? 24 : 0;
    default:
      return 0;
  }
}

BmpFault read_bmp_header(ImageInput& input, BmpHeader& header, const BmpLimits& limits) {
  header = {};
  uint8_t file_header[kFileHeaderBytes];
  input_seek(input, 0);
  const size_t got = input_read(input, file_header, sizeof file_header);
  if (got < 2 || file_header[0] != 'B' || file_header[1] != 'M') return BmpFault::kNoSignature;
  if (got < sizeof file_header) return BmpFault::kShortHeader;
  header.pixel_offset = le32(file_header + 10);

  uint8_t info_bytes[kInfoHeaderBytes];
  if (!read_exact(input, kFileHeaderBytes, info_bytes, 4)) return BmpFault::kShortHeader;
  header.header_size = le32(info_bytes);
  ORXBitmapInfoHeader& info = header.info;
  if (header.header_size == kCoreHeaderBytes) {
    if (!read_exact(input, kFileHeaderBytes, info_bytes, kCoreHeaderBytes))
      return BmpFault::kShortHeader;
    widen_core_header(info_bytes, info);
    header.palette_entry_bytes = 3;
  } else if (header.header_size >= kInfoHeaderBytes) {
    // Longer headers (52, 56, 108, 124 bytes and others) begin with the
    // 40-byte form; what follows it is not needed here.
    if (!read_exact(input, kFileHeaderBytes, info_bytes, kInfoHeaderBytes))
      return BmpFault::kShortHeader;
    read_info_header(info_bytes, info);
    header.palette_entry_bytes = 4;
  } else {
    return BmpFault::kBadHeaderSize;
  }

  if (info.width <= 0 || info.width > limits.max_width) return BmpFault::kBadWidth;
  if (info.height == 0 || info.height == INT32_MIN) return BmpFault::kBadHeight;
  header.top_down = info.height < 0;
  if (header.top_down) info.height = -info.height;
  if (info.height > limits.max_height) return BmpFault::kBadHeight;

  header.palette_offset = uint64_t(kFileHeaderBytes) + header.header_size;
  if (header.pixel_offset < header.palette_offset || header.pixel_offset > input.size)
    return BmpFault::kBadPixelOffset;

  const int bits = info.bit_count;
  if (info.colours_used == 0 && bits < 16) info.colours_used = 1u << bits;
  if (info.colours_important == 0) info.colours_important = info.colours_used;
  if (info.size_image == 0) {
    const uint64_t size = uint64_t(dib_pitch(info.width, bits)) * uint64_t(info.height);
    info.size_image = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
  }

  // The palette lies between the headers and the pixels: never more
  // entries than fit there, nor than an 8-bit image can use.
  if (bits <= 8) {
    const uint64_t room =
        (header.pixel_offset - header.palette_offset) / header.palette_entry_bytes;
    header.palette_entries = uint32_t(std::min<uint64_t>({info.colours_used, 256, room}));
  }

  if (bits == 16) {
    header.masks[0] = 0x7C00;
    header.masks[1] = 0x03E0;
    header.masks[2] = 0x001F;
  } else if (bits == 32) {
    header.masks[0] = 0xFF0000;
    header.masks[1] = 0x00FF00;
    header.masks[2] = 0x0000FF;
  }
  // With bit fields the masks follow the 40-byte form: after a 40-byte
  // header, or as the header's own next fields in the longer forms.
  if ((bits == 16 || bits == 32) && info.compression == kBitFields &&
      header.header_size != kCoreHeaderBytes) {
    uint8_t masks[12];
    if (!read_exact(input, kFileHeaderBytes + kInfoHeaderBytes, masks, sizeof masks))
      return BmpFault::kMissingMasks;
    for (int i = 0; i < 3; ++i) header.masks[i] = le32(masks + 4 * i);
  }
  return BmpFault::kNone;
}

}  // namespace image

using namespace image;

extern "C" ORX_API int bmpinfo(const char* file_name, ORXBitmapInfoHeader* info) {
  if (!info) return ORX_IMAGE_BAD_AREA;
  try {
    std::lock_guard<std::mutex> hold(bmp_lock().mutex);
    ImageInput input;
    if (!input_open(input, file_name, 4096)) return ORX_IMAGE_CANNOT_READ;
    BmpHeader header;
    if (read_bmp_header(input, header) != BmpFault::kNone) return ORX_IMAGE_NOT_BMP;
    *info = header.info;
    return ORX_IMAGE_OK;
  } catch (...) {
    return ORX_IMAGE_NO_MEMORY;
  }
}
