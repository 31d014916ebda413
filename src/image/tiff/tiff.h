// TIFF: the writer the still-image output uses, and the page-level reading
// the media input uses (tiffinfo and loadtif, in the public header, read the
// first page).
#pragma once

#include <cstdint>

#include "orxutil/image.h"

// Option bits of writetif.
constexpr int kTiffNone = 0;
constexpr int kTiffLzw = 1;
constexpr int kTiffPackBits = 2;
constexpr int kTiffFaxMh = 3;  // modified Huffman
constexpr int kTiffFaxG4 = 4;  // two-dimensional, no end-of-line codes
constexpr int kTiffFaxG3 = 5;  // one-dimensional with end-of-line codes
constexpr int kTiffDeflate = 6;
constexpr int kTiffOneStrip = 0x10;
constexpr int kTiffLsbFirst = 0x20;  // 1-bit images: fill order 2
// LZW and Deflate at 8, 16 and 24 bits: each sample stored as the
// difference from the one to its left (predictor 2), which photos compress
// better.
constexpr int kTiffPredictor = 0x40;

// Writes the area of a 1-, 8-, 16- or 24-bit image. A negative page writes a
// new file; a page of 0 or more appends a page (numbered `page`) to an
// existing little-endian file. ORX_IMAGE_OK, or ORX_IMAGE_UNSUPPORTED (option not allowed for the
// image), ORX_IMAGE_CANNOT_CREATE (the file cannot be created or opened), ORX_IMAGE_APPEND_MM
// (append to a big-endian file), ORX_IMAGE_SHORT_WRITE (short write),
// ORX_IMAGE_NOT_TIFF/ORX_IMAGE_CORRUPT (the file to append to is damaged), or a validation code. A
// failed write leaves any old file as it was.
int writetif(const char* name, ImageRecord* image, int option, int page);

namespace image::tiff {

// Pages of a file: their number, walking the directory chain (a chain that
// comes back to a directory it has visited ends there).
int page_count(const char* name, uint32_t& count);

// The page shown for frame `number` of the media input: the page whose
// page-number tag is `number`, else the page at position `number`.
int find_page(const char* name, uint32_t number, uint32_t& position);

// tiffinfo and loadtif for the page at `position` (0 = first), its size as
// shown (orientations 5 to 8 swap the stored sides). `alpha` tells whether
// the page's extra samples carry alpha a 24-bit image can load.
int info_page(const char* name, uint32_t position, TiffInfo& info, bool& alpha);
int load_page(const char* name, uint32_t position, ImageRecord* image);
// ORX_IMAGE_OK when the page at `position` is one the reader decodes;
// else its error, and for a page it does not decode ORX_IMAGE_UNSUPPORTED
// with the feature named in the load note (image/load_note.h).
int check_page(const char* name, uint32_t position);
// The alpha samples of a 24-bit page with alpha into an 8-bit image.
int load_page_alpha(const char* name, uint32_t position, ImageRecord* alpha8);

}  // namespace image::tiff
