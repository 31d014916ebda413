// Raw YUV video frames (the uncompressed output of capture tools and media
// frameworks) converted to blue, green, red pixels: one converter shared by
// the AVI and QuickTime readers, which map their four-character codes to a
// layout through their own tables.
//
// Colour: BT.601 with studio-range samples (Y 16..235, U and V 16..240),
// in the usual 8-bit fixed point (298, 409, 100, 208, 516 over 256,
// rounded), so Y 16 is black and Y 235 white. Grey frames (Y800) are
// full-range grey, as they are shown by other tools.
//
// Chroma: 4:2:0 frames take each 2 x 2 block's sample as it is; 4:2:2
// frames place the sample between its two pixels and interpolate 3:1
// with the neighbouring sample (the edge sample repeated), which keeps
// colour edges where common converters show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace media::yuv {

enum class Layout : uint8_t {
  i420,         // planes Y, U, V; U and V at half width and height
  yv12,         // planes Y, V, U
  yuy2,         // Y0 U Y1 V
  uyvy,         // U Y0 V Y1
  yuy2_signed,  // Y0 U Y1 V with U and V stored as signed bytes (QuickTime `yuv2`)
  grey,         // Y only
};

// The layout's name for messages and `orx info` ("I420", "YUY2", ...).
const char* layout_name(Layout layout);
// "4:2:0", "4:2:2" or "4:0:0".
const char* chroma_sampling(Layout layout);
// Bits per pixel of the layout (12, 16 or 8).
int layout_bits(Layout layout);

// Bytes of one packed frame (rows and planes without padding). Frames as
// media frameworks hand them out may have their rows and planes aligned
// (see frame_geometry); those are accepted too.
uint64_t packed_frame_bytes(Layout layout, uint32_t width, uint32_t height);

struct Destination {
  uint8_t* top_row = nullptr;
  ptrdiff_t stride = 0;  // bytes from one row to the one below (may be negative)
  int pixel_bytes = 3;   // 3: blue, green, red; 4: blue, green, red, 0
};

// Converts one frame of `data` into `out` (width x height pixels). Returns
// the rows converted: `height` for a whole frame, fewer when the data ends
// early (the rows below are left as they were).
uint32_t convert_frame(std::span<const uint8_t> data, Layout layout, uint32_t width,
                       uint32_t height, const Destination& out);

}  // namespace media::yuv
