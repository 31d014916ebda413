// GIF structure and LZW decoding, shared by gifinfo/loadgif and the media
// input's animation source. Everything works on the whole file in memory;
// every length is checked where it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace image::gif {

// Caller-settable bounds on what a file may ask for.
struct GifLimits {
  uint32_t max_frames = 100000;                   // images walked in one file
  uint64_t max_frame_pixels = uint64_t(1) << 28;  // width x height of one image
};

enum class Error {
  ok,
  signature,     // no "GIF" at the start
  screen,        // the logical screen descriptor is cut short
  global_table,  // the global colour table runs past the end
  extension,     // an extension's sub-blocks run past the end
  descriptor,    // an image descriptor or its local table is cut short
  frame_size,    // an image larger than the limits
  code_size,     // LZW minimum code size outside 1..8
  data,          // an image's data sub-blocks run past the end
  block,         // a byte that starts no known block
  too_many,      // more images than the limits allow
};

// One image of the file, with the graphic control extension before it.
struct Frame {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  uint32_t local_entries = 0;  // 0: no local table
  size_t local_offset = 0;     // red, green, blue triples
  size_t data_offset = 0;      // the first sub-block after the code size
  int code_size = 0;           // LZW minimum code size (0 for an empty record)
  int disposal = 0;            // 0 unspecified, 1 keep, 2 background, 3 previous
  bool user_input = false;
  uint16_t delay = 0;  // hundredths of a second
  int transparent = -1;
};

struct File {
  int version = 0;  // 87 or 89 (the number after "GIF")
  uint16_t width = 0, height = 0;
  int colour_resolution = 0;  // 1..8
  int background = 0;
  int aspect = 0;
  uint32_t global_entries = 0;  // 0: no global table
  size_t global_offset = 0;
  int loop_count = -1;        // NETSCAPE application extension, -1 when absent
  size_t comment_offset = 0;  // first comment extension, 0 when none
  std::vector<Frame> frames;
  Error stopped = Error::ok;  // why the walk ended early (only with all images)
};

// Walks the file's blocks. With `all` false it stops at the first image
// (the information functions); with `all` true it collects every image and
// a damaged block after the first image ends the walk with the images found
// so far (`stopped` says why). A trailer before any image is an empty file:
// ok with no frames.
Error parse(std::span<const uint8_t> bytes, bool all, const GifLimits& limits, File& out);

// The colour table of a frame (local, else global): entries and position.
struct Table {
  uint32_t entries = 0;
  size_t offset = 0;
};
inline Table table_of(const File& file, const Frame& frame) {
  if (frame.local_entries) return {frame.local_entries, frame.local_offset};
  return {file.global_entries, file.global_offset};
}

enum class Lzw {
  ok,
  bad_code,    // a code beyond the next free entry (or one right after a clear)
  short_data,  // the data ended before the image was complete
  no_memory,
};

// Decodes a frame's LZW data into width x height indices, rows in the
// order they are stored (interlaced rows are not yet placed). Pixels that
// the data does not reach stay 0. A full dictionary without a clear code
// goes on at 12 bits without new entries; a missing end code after the
// last pixel is accepted.
Lzw decode(std::span<const uint8_t> bytes, const Frame& frame, uint8_t* indices);

// Display row of the stored row `r` of an interlaced image of `height`
// rows (passes: every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1).
int32_t interlaced_row(int32_t r, int32_t height);

}  // namespace image::gif
