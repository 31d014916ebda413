#include <algorithm>
#include <cstring>

#include "media/avi/avi_decode.h"

namespace media::avi {

void frame_buffer_init(FrameBuffer& frame, uint32_t width, uint32_t height, int bits) {
  frame.width = width;
  frame.height = height;
  frame.bits = bits;
  frame.stride = ((size_t(bits) * width + 31) / 32) * 4;
  frame.pixels.assign(frame.stride * height, 0);
}

bool decode_rgb(std::span<const uint8_t> chunk, int stored_bits, FrameBuffer& frame) {
  const size_t in_stride = ((size_t(stored_bits) * frame.width + 31) / 32) * 4;
  // A chunk that ends early fills the rows it has (and a part row).
  const size_t rows = std::min<size_t>(frame.height, chunk.size() / in_stride);
  const bool whole = rows == frame.height;
  const size_t last = whole ? rows : rows + 1;
  for (size_t y = 0; y < last && y < frame.height; ++y) {
    const uint8_t* in = chunk.data() + y * in_stride;
    const size_t have = std::min(in_stride, chunk.size() - y * in_stride);
    uint8_t* out = frame.pixels.data() + y * frame.stride;
    if (stored_bits >= 8) {
      std::memcpy(out, in, std::min(have, frame.stride));
      continue;
    }
    const uint32_t per_byte = 8 / uint32_t(stored_bits);
    const uint32_t mask = (1u << stored_bits) - 1;
    for (uint32_t x = 0; x < frame.width && x / per_byte < have; ++x) {
      const uint32_t shift = 8 - uint32_t(stored_bits) * (x % per_byte + 1);
      out[x] = uint8_t((in[x / per_byte] >> shift) & mask);
    }
  }
  return whole;
}

}  // namespace media::avi
