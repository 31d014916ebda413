// The PNG reader and writer. They serve the media input and output only, so
// they are not exported. Each call holds the PNG lock for its duration.
#pragma once

#include <cstdint>
#include <span>

#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

FormatLock& png_lock();

// Bounds a header must keep; the defaults are the format's own side limit
// and what the library can hold in memory.
struct PngLimits {
  uint32_t max_width = 0x7FFFFFFF;
  uint32_t max_height = 0x7FFFFFFF;
  uint64_t max_row_bytes = uint64_t(1) << 31;  // one unfiltered row
};

// Decodes a PNG datastream held in memory (the PNG-coded frames of a movie)
// into `width` x `height` 32-bit pixels, top row first: blue, green, red
// and the file's alpha (0 when it has none). The top-left part of the
// picture that fits is written; the rest becomes black. `info` (optional)
// gets the header. ORX_IMAGE_OK, ORX_IMAGE_PNG_BAD (bad chunks or header, or corrupt image data:
// the rows before the fault stay), ORX_IMAGE_NO_MEMORY, ORX_IMAGE_BAD_AREA (no buffer or an empty
// area).
int png_decode_bgra(std::span<const uint8_t> data, uint8_t* bgra, int32_t width, int32_t height,
                    const PngLimits& limits, PngInfo* info);

}  // namespace image

// Fills `info` from the chunks of the file without decoding pixels. ORX_IMAGE_OK,
// ORX_IMAGE_CANNOT_READ (cannot read), ORX_IMAGE_PNG_BAD (bad signature, CRC, header or chunk,
// unknown critical chunk), ORX_IMAGE_BAD_AREA (no record).
int pngheader(const char* file_name, PngInfo* info);

// Decodes into the area of a 1-, 8- or 24-bit image: palette and grey files
// of 8 bits or fewer (and 16-bit grey, reduced to its high byte) into 8-bit
// images, 1-bit ones also into 1-bit images, RGB files into 24-bit images;
// a 24-bit image also takes any other kind as colours. Alpha is dropped.
// ORX_IMAGE_OK, or ORX_IMAGE_BAD_BITS (the image cannot hold the file's kind), ORX_IMAGE_PNG_BAD
// (as pngheader, or corrupt image data: the rows decoded before the fault stay),
// ORX_IMAGE_NO_MEMORY, ORX_IMAGE_CANNOT_READ, or a validation code.
int readpng(const char* file_name, ImageRecord* image);

// Loads the alpha samples of a grey-with-alpha or RGB-with-alpha file (the
// high byte of 16-bit ones) into the area of an 8-bit image, under the
// geometry rules of readpng; the image gets the grey ramp. ORX_IMAGE_BAD_BITS when the file
// has no alpha channel.
int readpng_alpha(const char* file_name, ImageRecord* alpha8);

// Writes the image's area: 24-bit as RGB, 16-bit as 16-bit grey, 8-bit as
// grey when it is grey (the grey flag and every palette entry grey; each
// pixel is written as its entry's grey value) and otherwise as palette,
// 1-bit as a 1-bit palette. Option bit 0: Adam7; bits 1 to 3 (values up to
// 11) choose the row filter of grey and RGB images (0 adaptive, 2 None,
// 4 Sub, 6 Up, 8 Average, 10 Paeth); bits 4 to 7 the deflate level plus one
// (16: level 0, stored ... 160: level 9; 0 the default, 6). ORX_IMAGE_OK, or ORX_IMAGE_BAD_AREA (a palette image without
// palette entries), ORX_IMAGE_BAD_BITS (4-bit), ORX_IMAGE_PNG_BAD, ORX_IMAGE_PNG_DEFLATE (deflate),
// ORX_IMAGE_CANNOT_CREATE (cannot create), ORX_IMAGE_SHORT_WRITE (short write), or a validation
// code. A failed write leaves any old file as it was.
int writepng(const char* file_name, ImageRecord* image, int option);
