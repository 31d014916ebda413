// Turning decoded TIFF rows into image rows, and the orientation fix-up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orxutil/image.h"

namespace image::tiff {

// How the decoded rows of a page are laid out and what they mean.
enum class Layout {
  bilevel,  // 1 bit, one sample
  crumbs,   // 2 bits, one sample: into an 8-bit image
  nibbles,  // 4 bits, one sample: into an 8-bit image
  bytes,    // 8 bits, 1 or 2 samples (the first is taken)
  words,    // 16 bits, 1 or 2 samples (the first is taken) into a 16-bit image
  rgb,      // 8-bit red, green, blue, then any further samples skipped
  cmyk,     // 8-bit cyan, magenta, yellow, black, then any further samples skipped
};

struct RowFormat {
  Layout layout = Layout::bytes;
  uint32_t width = 0;
  uint32_t samples = 1;     // per pixel, as stored
  size_t row_bytes = 0;     // one decoded row
  bool big_endian = false;  // 16-bit samples
  bool invert = false;      // white is zero: 1-bit and 16-bit values are inverted
  // 16-bit samples of an 8-bit layout (bytes, rgb, cmyk): each is rounded
  // to 8 bits (v / 257, to nearest) before the row is stored.
  bool wide = false;
};

// Undoes horizontal differencing in `rows` (`row_bytes` apart) of `samples`
// interleaved samples per pixel, each of `sample_bytes` (1, or 2 in the
// file's byte order).
void undo_predictor(std::span<uint8_t> rows, size_t row_bytes, uint32_t samples,
                    uint32_t sample_bytes, bool big_endian);

// Writes decoded row `src` as image row `y` (0 = top of the image) starting
// at column `left`, at most `columns` pixels. `narrow` holds a wide row's
// samples cut to 8 bits (resized as needed).
void store_row(const uint8_t* src, const RowFormat& f, ImageRecord& image, int32_t y, int32_t left,
               int32_t columns, std::vector<uint8_t>& narrow);

// store_row for 8-bit RGB rows of three samples still horizontally
// differenced: the differences are summed as the row is stored, one pass
// over it instead of two. `src` is left as it was.
void store_rgb_row_undoing_predictor(const uint8_t* src, ImageRecord& image, int32_t y,
                                     int32_t left, int32_t columns);

// The alpha sample (the fourth) of an RGB row into an 8-bit image row.
void store_alpha_row(const uint8_t* src, const RowFormat& f, ImageRecord& image, int32_t y,
                     int32_t left, int32_t columns, std::vector<uint8_t>& narrow);

// A 16-bit sample as 8 bits, rounded as the common tools round it.
inline uint8_t narrow_sample(uint32_t v) { return uint8_t((v + 128) / 257); }

// Copies the stored picture `stored` (its whole area) into `image`'s area
// as TIFF orientation `orientation` (1 to 8) shows it: the displayed
// picture's top-left at the area's top-left, cut to the area.
void copy_oriented(const ImageRecord& stored, uint32_t orientation, ImageRecord& image);

// Reverses the bit order of every byte.
void reverse_bits(std::span<uint8_t> bytes);

}  // namespace image::tiff
