// Run-length coded DIB frames. Coordinates start at the bottom-left pixel;
// a pair (count > 0, value) is a run, (0, 0) ends the line, (0, 1) the
// bitmap, (0, 2, dx, dy) moves right and up, (0, n >= 3) is n literal
// pixels padded to an even number of bytes. Runs and moves that leave the
// picture are clipped.
#include "media/avi/avi_decode.h"

namespace media::avi {

bool decode_rle(std::span<const uint8_t> chunk, int bits, FrameBuffer& frame) {
  const size_t n = chunk.size();
  const uint8_t* in = chunk.data();
  size_t at = 0;
  uint64_t x = 0, y = 0;
  auto put = [&](uint8_t v) {
    if (x < frame.width && y < frame.height) frame.pixels[size_t(y) * frame.stride + size_t(x)] = v;
    ++x;
  };
  while (y < frame.height) {
    if (at + 2 > n) return false;
    const uint8_t count = in[at], value = in[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t k = 0; k < count; ++k) {
        put(bits == 8 ? value : uint8_t(k % 2 == 0 ? value >> 4 : value & 15));
      }
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (at + 2 > n) return false;
      x += in[at];
      y += in[at + 1];
      at += 2;
    } else {
      const size_t bytes = bits == 8 ? value : (size_t(value) + 1) / 2;
      if (at + bytes > n) return false;
      for (uint32_t k = 0; k < value; ++k) {
        put(bits == 8 ? in[at + k]
                      : uint8_t(k % 2 == 0 ? in[at + k / 2] >> 4 : in[at + k / 2] & 15));
      }
      at += bytes + (bytes & 1);
    }
  }
  return true;  // the last line ended without an end-of-bitmap code
}

}  // namespace media::avi
