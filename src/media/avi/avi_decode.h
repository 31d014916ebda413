// The video decoders of the AVI reader. Each writes into a frame buffer
// that keeps the previous picture (RLE and Video 1 frames may change only
// part of it) and returns false when the data ends early or is damaged;
// the picture then keeps what was decoded. Rows are in the stored order:
// bottom row first unless the file says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/yuv/yuv_frame.h"

namespace media::avi {

struct FrameBuffer {
  std::vector<uint8_t> pixels;  // height rows of `stride` bytes
  uint32_t width = 0, height = 0;
  size_t stride = 0;
  int bits = 8;  // 8, 16, 24 or 32
  // Rows (from the top) the last raw YUV frame filled: fewer than `height`
  // when its data ended early.
  uint32_t rows_filled = 0;
};

// Sets the buffer up for a picture of `bits` (zeroed).
void frame_buffer_init(FrameBuffer& frame, uint32_t width, uint32_t height, int bits);

// Uncompressed DIB rows of 1, 4, 8, 16, 24 or 32 bits, ((bits x width + 31)
// / 32) x 4 bytes each; 1- and 4-bit pixels become 8-bit indices (the first
// pixel in the most significant bits).
bool decode_rgb(std::span<const uint8_t> chunk, int stored_bits, FrameBuffer& frame);

// RLE8 (`bits` 8) or RLE4 (`bits` 4) into an 8-bit buffer.
bool decode_rle(std::span<const uint8_t> chunk, int bits, FrameBuffer& frame);

// Video 1 into an 8-bit (palette indices) or 16-bit (5-5-5) buffer.
bool decode_video1(std::span<const uint8_t> chunk, FrameBuffer& frame);

// Motion JPEG: one JPEG picture (the standard Huffman tables assumed when
// the frame carries none) into a 24-bit buffer, bottom row first.
bool decode_mjpeg(std::span<const uint8_t> chunk, FrameBuffer& frame);

// Raw YUV (see media/yuv/yuv_frame.h) into a 24-bit buffer, top row first.
// A frame cut short keeps the rows it holds.
bool decode_yuv(std::span<const uint8_t> chunk, yuv::Layout layout, FrameBuffer& frame);

}  // namespace media::avi
