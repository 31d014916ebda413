// The QuickTime video decoders: each writes 32-bit pixels (blue, green,
// red, alpha bytes; alpha 0 where the coding has none) into a top-down
// picture that keeps the previous frame, and returns false when the data
// ends early (the picture keeps what was decoded).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/yuv/yuv_frame.h"

namespace media::qt {

struct Picture {
  uint8_t* bgra;
  uint32_t width, height;
  const uint8_t* palette = nullptr;  // 256 x blue, green, red, 0: for 1 to 8 bits
};

// `raw `: rows of 1-, 2-, 4- or 8-bit colour indices (leftmost pixel in
// the high bits), 16-bit (5-5-5 big-endian), 24-bit red, green, blue or
// 32-bit alpha, red, green, blue pixels; the row length is the sample size
// over the height when that is longer than the pixels (padded rows).
// `bits` is the stored size (a grey depth already resolved).
bool decode_raw(std::span<const uint8_t> data, int bits, const Picture& picture);

// Raw YUV samples (`2vuy`, `yuv2`, `yuvs`, `y420`) through the shared
// converter; rows may be padded (the sample size over the height).
bool decode_yuv(std::span<const uint8_t> data, yuv::Layout layout, const Picture& picture);

// `rle ` (the animation codec) at 1, 2, 4 and 8 bits (colour indices in
// groups of 4 bytes, 2 bytes at 1 bit), 16 (5-5-5 big-endian), 24 and 32
// bits.
bool decode_animation(std::span<const uint8_t> data, int bits, const Picture& picture);

// `png ` and `jpeg`: one still picture per sample, through the still-image
// codecs; the top-left part of the stored picture that fits is written, the
// rest of the picture becomes black. PNG keeps its alpha samples; JPEG
// needs `scratch` for its 3-byte pixels.
bool decode_png(std::span<const uint8_t> data, const Picture& picture);
bool decode_jpeg(std::span<const uint8_t> data, const Picture& picture,
                 std::vector<uint8_t>& scratch);

}  // namespace media::qt
