// 8-bit run-length coding of bottom-up DIB frames: encoded runs (count,
// value), literal runs (0, count >= 3, bytes, padded to an even length),
// end of line (0, 0), end of bitmap (0, 1) and a move (0, 2, dx, dy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace media::avi {

// The most bytes rle8_encode can produce for a frame.
constexpr uint64_t rle8_bound(uint32_t width, uint32_t height) {
  return uint64_t(height) * (2 * uint64_t(width) + 2) + 2;
}

// Encodes `height` rows of `width` pixels, `stride` bytes apart (rows in
// file order), as one complete key frame.
void rle8_encode(const uint8_t* rows, uint32_t width, uint32_t height, size_t stride,
                 std::vector<uint8_t>& out);

}  // namespace media::avi
