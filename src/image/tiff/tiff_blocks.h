// Decoded blocks (tiles, strips of one plane, YCbCr units) put into a band
// of whole-width rows with the samples of a pixel side by side.
#pragma once

#include <cstdint>

#include "image/tiff/tiff_directory.h"
#include "image/tiff/tiff_format.h"

namespace image::tiff {

struct BlockPlace {
  uint32_t left = 0;   // first column of the block in the picture
  uint32_t width = 0;  // columns of the block inside the picture
  uint32_t rows = 0;   // rows of the block inside the picture
  uint32_t plane = 0;  // the sample a planar block holds
};

// Copies `block` (rows of f.block_row_bytes) into `band` (rows of
// f.row.row_bytes): as it is, into its plane's place, or as RGB from YCbCr.
void place_block(const Directory& d, const PageFormat& f, const uint8_t* block, uint8_t* band,
                 const BlockPlace& at);

}  // namespace image::tiff
