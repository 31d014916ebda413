// What a page's tags ask the reader to do: which decoder, how the decoded
// blocks become rows and how the rows become image pixels. A page the reader
// cannot decode is refused here, with the feature named.
#pragma once

#include <cstdint>

#include "image/tiff/tiff_directory.h"
#include "image/tiff/tiff_pixels.h"

namespace image::tiff {

enum class Codec { none, fax, lzw, jpeg, deflate, packbits };

struct PageFormat {
  RowFormat row;  // rows of the whole picture width, samples interleaved
  Codec codec = Codec::none;
  uint32_t bits = 1;           // per sample, as stored
  uint32_t block_samples = 1;  // samples per pixel inside one block
  bool predictor = false;      // horizontal differencing to undo
  bool ycbcr = false;          // subsampled YCbCr blocks, expanded to RGB rows
  uint32_t sub_x = 1, sub_y = 1;
  size_t block_row_bytes = 0;  // one row of a decoded block (YCbCr: one row of units)
};

// Works out the format of the page; ORX_IMAGE_UNSUPPORTED, with
// `reason` naming the feature, for a page the reader does not decode.
int page_format(const Directory& d, bool big_endian, PageFormat& f, char (&reason)[120]);

// Bytes a decoded block of `rows` rows holds (YCbCr: rows rounded up to
// whole units).
uint64_t block_bytes(const PageFormat& f, uint32_t rows);

}  // namespace image::tiff
