// Turning decoded TIFF rows into image rows, and the orientation fix-up.
#pragma once

#include <cstdint>
#include <span>

#include "orxutil/image.h"

namespace image::tiff {

// How the decoded rows of a page are laid out and what they mean.
enum class Layout {
  bilevel,  // 1 bit, one sample
  nibbles,  // 4 bits, one sample: into an 8-bit image
  bytes,    // 8 bits, 1 or 2 samples (the first is taken)
  words,    // 16 bits, one sample
  rgb,      // 8-bit red, green, blue, then any further samples skipped
  cmyk,     // 8-bit cyan, magenta, yellow, black
};

struct RowFormat {
  Layout layout = Layout::bytes;
  uint32_t width = 0;
  uint32_t samples = 1;     // per pixel, as stored
  size_t row_bytes = 0;     // one decoded row
  bool big_endian = false;  // 16-bit samples
  bool invert = false;      // white is zero: 1-bit and 16-bit values are inverted
};

// Undoes horizontal differencing of 8- or 16-bit samples in `rows`.
void undo_predictor(std::span<uint8_t> rows, const RowFormat& f);

// Writes decoded row `src` as image row `y` (0 = top of the image) starting
// at column `left`, at most `columns` pixels.
void store_row(const uint8_t* src, const RowFormat& f, ImageRecord& image, int32_t y, int32_t left,
               int32_t columns);

// The alpha sample (the fourth) of an RGB row into an 8-bit image row.
void store_alpha_row(const uint8_t* src, const RowFormat& f, ImageRecord& image, int32_t y,
                     int32_t left, int32_t columns);

// Turns the `columns` x `rows` block at the area's top-left corner as TIFF
// orientation `orientation` asks (2 to 8; 5 to 8 only for a square block).
void apply_orientation(ImageRecord& image, uint32_t orientation, int32_t columns, int32_t rows);

// Reverses the bit order of every byte.
void reverse_bits(std::span<uint8_t> bytes);

}  // namespace image::tiff
