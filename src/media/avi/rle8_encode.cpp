#include "media/avi/rle8.h"

namespace media::avi {

namespace {

// Pixels equal to row[at], from `at` on, at most 255.
uint32_t run_at(const uint8_t* row, uint32_t at, uint32_t width) {
  uint32_t n = 1;
  while (at + n < width && n < 255 && row[at + n] == row[at]) ++n;
  return n;
}

void encode_row(const uint8_t* row, uint32_t width, std::vector<uint8_t>& out) {
  uint32_t at = 0;
  while (at < width) {
    const uint32_t run = run_at(row, at, width);
    if (run >= 2) {
      out.push_back(uint8_t(run));
      out.push_back(row[at]);
      at += run;
      continue;
    }
    // A literal stretch ends where a run of three begins: shorter repeats
    // are cheaper inside the literal than as runs of their own.
    uint32_t end = at;
    while (end < width && end - at < 255) {
      if (end + 2 < width && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
      ++end;
    }
    const uint32_t n = end - at;
    if (n < 3) {
      // Literal counts 1 and 2 are escape codes: single-pixel runs instead.
      for (uint32_t k = at; k < end; ++k) {
        out.push_back(1);
        out.push_back(row[k]);
      }
    } else {
      out.push_back(0);
      out.push_back(uint8_t(n));
      out.insert(out.end(), row + at, row + end);
      if (n & 1) out.push_back(0);
    }
    at = end;
  }
}

}  // namespace

void rle8_encode(const uint8_t* rows, uint32_t width, uint32_t height, size_t stride,
                 std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(size_t(rle8_bound(width, height)));
  for (uint32_t y = 0; y < height; ++y) {
    encode_row(rows + size_t(y) * stride, width, out);
    out.push_back(0);
    out.push_back(y + 1 == height ? 1 : 0);  // the last row ends the bitmap
  }
}

}  // namespace media::avi
