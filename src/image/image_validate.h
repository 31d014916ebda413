// Shared checks and helpers of the still-image codecs.
#pragma once

#include <cstdint>
#include <mutex>

#include "orxutil/image.h"

namespace image {

// Bits-per-pixel sets that an operation allows, as a mask of (1 << bits).
constexpr uint32_t bits_mask(int bits) { return bits >= 0 && bits < 32 ? 1u << bits : 0; }
constexpr uint32_t kBits8_24 = bits_mask(8) | bits_mask(24);
constexpr uint32_t kBits1_8_24 = bits_mask(1) | bits_mask(8) | bits_mask(24);
constexpr uint32_t kBits1_8_16_24 = kBits1_8_24 | bits_mask(16);

// The checks every operation on an image record runs first: the pixels and
// header exist, an area given with its corners exchanged is repaired in the
// record, the area lies inside the image and below the side limits, the
// pitch holds a row, the pixels are uncompressed and of an allowed depth.
// Returns 0 or the negative code.
int validate(ImageRecord* image, uint32_t allowed_bits);

inline int32_t image_width(const ImageRecord& image) { return image.header->width; }
inline int32_t image_height(const ImageRecord& image) { return image.header->height; }
inline int image_bits(const ImageRecord& image) { return image.header->bit_count; }

// Start of image row y (0 = top) of a bottom-up image.
inline uint8_t* image_row(const ImageRecord& image, int32_t y) {
  return image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
}

// The row pitch of a DIB: ((width * bits + 31) / 32) * 4, in 64 bits.
constexpr int64_t dib_pitch(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The grey ramp step of an image of 1 to 8 bits (entry i = i x step).
int grey_step(int bits);

// Asks for large pages for a big block about to be filled (a hint only).
void advise_large_pages(void* block, size_t size);

// Gives back the whole pages of [from, to) (anonymous memory that will not
// be read again; it reads as zeros if it is) and returns where the next
// release may start: the end of the last page given back, or `from`.
uint8_t* release_pages(uint8_t* from, uint8_t* to);

// True when the first `entries` entries (blue, green, red, 0) form the grey
// ramp of the nearest depth (entry i = i x 255 / (entries - 1)); a
// one-entry palette is not a ramp.
bool is_grey_ramp(const uint8_t* palette, uint32_t entries);

// Puts a palette read from a file (blue, green, red, 0 entries) into the
// image: at most the image's own capacity (2^bits entries) is copied, the
// palette size becomes that count, and the grey flag follows the ramp test.
void set_palette(ImageRecord& image, const uint8_t* bgr0, uint32_t entries);

// One lock per format, held for the duration of its info, load or save.
struct FormatLock {
  std::mutex mutex;
};

}  // namespace image
