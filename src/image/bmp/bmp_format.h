// The BMP format inside the codec: the header as read and checked, the
// decoders shared by the loader, and the format's lock.
#pragma once

#include <cstdint>

#include "image/image_input.h"
#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

// Limits a caller may tighten (the defaults accept every file whose sides
// an image record could address).
struct BmpLimits {
  int64_t max_width = 1 << 24;
  int64_t max_height = 1 << 24;
};

// Each way a header can be refused; all but the compression are reported
// as "not a bitmap file" (ORX_IMAGE_NOT_BMP).
enum class BmpFault {
  kNone,
  kNoSignature,     // the file does not start with "BM"
  kShortHeader,     // the file ends inside the file or information header
  kBadHeaderSize,   // an information header of neither 12 nor 40 or more bytes
  kBadWidth,        // width not positive, or above the limit
  kBadHeight,       // height 0, the most negative number, or above the limit
  kBadPixelOffset,  // pixel data said to start inside the headers or past the end
  kMissingMasks,    // bit fields announced but the three masks are cut off
};

struct BmpHeader {
  ORXBitmapInfoHeader info{};  // normalised: 40-byte form, positive height
  uint32_t header_size = 0;    // 12, or 40 and more
  bool top_down = false;       // the height was negative
  uint32_t pixel_offset = 0;
  uint32_t masks[3] = {};  // red, green, blue (16 and 32 bits)
  uint64_t palette_offset = 0;
  uint32_t palette_entries = 0;      // entries present in the file, at most 256
  uint32_t palette_entry_bytes = 4;  // 3 after a 12-byte header
};

// Reads and checks the file and information headers and works out where the
// palette, masks and pixels are. Returns the first fault found.
BmpFault read_bmp_header(ImageInput& input, BmpHeader& header, const BmpLimits& limits = {});

// The image depth a file of these bits and compression loads into, or 0
// when the combination is not supported.
int bmp_image_bits(int file_bits, uint32_t compression);

// Where decoded pixels go: file column x of file row r (0 = top) lands at
// the area's (left + x, top + r) for x < columns and r < rows.
struct BmpTarget {
  ImageRecord* image = nullptr;
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t file_width = 0;
  int32_t file_height = 0;
  bool top_down = false;

  // The file row stored at position s (0 = first in the file).
  int32_t file_row(int64_t stored) const {
    return top_down ? int32_t(stored) : int32_t(file_height - 1 - stored);
  }
  uint8_t* row(int32_t r) const {
    return image_row(*image, image->top + r) + int64_t(image->left) * (image_bits(*image) / 8);
  }
};

// Decodes RLE8 (or RLE4 with `four_bit`) data at the read position into an
// 8-bit image. ORX_IMAGE_OK, ORX_IMAGE_UNSUPPORTED for a move to another row, ORX_IMAGE_CANNOT_READ
// when the data ends before the picture does.
int decode_bmp_rle(ImageInput& input, const BmpTarget& target, bool four_bit);

FormatLock& bmp_lock();

}  // namespace image
