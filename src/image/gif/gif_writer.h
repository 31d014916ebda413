// The GIF writers: the still image of the media output (writegif) and the
// animated GIF (one file of many frames), and the lock of the GIF functions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

FormatLock& gif_lock();

// LZW-codes `count` indices below 2^min_code_size as GIF sub-blocks (a
// clear code first, codes of min_code_size + 1 up to 12 bits, a clear when
// the dictionary is full, the end code and the zero-length block), appended
// to `out`.
void gif_lzw_encode(const uint8_t* indices, size_t count, int min_code_size,
                    std::vector<uint8_t>& out);

// One frame of an animated GIF: width x height palette indices, rows top
// first `stride` bytes apart, and its palette (red, green, blue triples,
// 1 to 256 entries).
struct GifFrame {
  const uint8_t* indices = nullptr;
  int32_t width = 0, height = 0;
  ptrdiff_t stride = 0;
  std::span<const uint8_t> palette_rgb;
  uint16_t delay = 0;  // hundredths of a second
};

// Writes the frames as one GIF89a: the first frame's size is the logical
// screen, its palette the global table; a frame whose palette differs gets
// a local table. A NETSCAPE extension carries the loop count (0: for ever;
// negative: none written). Each frame has a graphic control extension with
// its delay. ORX_IMAGE_OK, ORX_IMAGE_BAD_AREA (no frames, a frame of another size, or a palette of
// 0 or more than 256 entries), ORX_IMAGE_TOO_LARGE (a side above 65535), ORX_IMAGE_CANNOT_CREATE,
// ORX_IMAGE_SHORT_WRITE.
int write_animated_gif(const char* name, std::span<const GifFrame> frames, int loop_count);

// The same file written as the frames come, so that a long animation needs
// the memory of one frame, not of all of them: start with the first frame
// (its size is the screen, its palette the global table), put the others,
// then finish (the file is put in place) or abandon (nothing is left
// behind). The bytes are those write_animated_gif writes for the same frames.
struct GifAnimation;
// Null with `rc` set (as write_animated_gif's) when the frame or the file is refused.
GifAnimation* gif_animation_start(const char* name, const GifFrame& first, int loop_count, int& rc);
// ORX_IMAGE_OK, or a code as write_animated_gif's; the animation stays open
// (the caller abandons it).
int gif_animation_put(GifAnimation* animation, const GifFrame& frame);
// Ends the file and puts it in place; frees the animation either way.
int gif_animation_finish(GifAnimation* animation);
// Removes the temporary file; the target stays as it was.
void gif_animation_abandon(GifAnimation* animation);

}  // namespace image

// Writes the area of a 1- or 8-bit image as a GIF87a. ORX_IMAGE_OK, or ORX_IMAGE_BAD_BITS (24
// bits), ORX_IMAGE_RANGE (no palette), ORX_IMAGE_BAD_AREA (palette larger than the table, or
// validation), ORX_IMAGE_TOO_LARGE, ORX_IMAGE_CANNOT_CREATE, ORX_IMAGE_SHORT_WRITE. A failed write
// leaves any old file as it was.
int writegif(const char* name, ImageRecord* image);
