// Video 1: the picture is cut into 4 x 4 blocks, visited from the bottom
// left, left to right, then up. Each block starts with a 16-bit code word:
//  - 0x8400..0x87FF: code - 0x8400 blocks, this one first, keep the
//    previous picture;
//  - high byte below 0x80: the code is 16 flag bits, one per pixel from the
//    block's bottom-left pixel, row by row; a set bit takes colour A, a
//    clear bit colour B. Two colours follow (A then B), or, for eight
//    colours, a pair for each 2 x 2 quadrant (bottom-left, bottom-right,
//    top-left, top-right). 8-bit pictures mark eight colours with a high
//    byte of 0x90 or more instead, and their colours are single bytes;
//    16-bit pictures mark them with the top bit of the first colour;
//  - otherwise the block has one colour: the code's low byte (8-bit) or the
//    code itself (16-bit).
// A code of 0 after the last block ends the frame.
#include <algorithm>

#include "media/avi/avi_decode.h"

namespace media::avi {

namespace {

struct Reader {
  const uint8_t* in;
  size_t n, at = 0;
  bool u16(uint32_t& v) {
    if (at + 2 > n) return false;
    v = uint32_t(in[at]) | uint32_t(in[at + 1]) << 8;
    at += 2;
    return true;
  }
  bool u8(uint32_t& v) {
    if (at + 1 > n) return false;
    v = in[at++];
    return true;
  }
};

void paint(FrameBuffer& f, uint32_t bx, uint32_t by, const uint32_t colours[8], uint32_t flags,
           bool eight) {
  for (uint32_t py = 0; py < 4; ++py) {
    const uint32_t y = by * 4 + py;
    for (uint32_t px = 0; px < 4; ++px) {
      const uint32_t x = bx * 4 + px;
      const uint32_t bit = (flags >> (py * 4 + px)) & 1;
      const uint32_t pair = eight ? 2 * ((py / 2) * 2 + px / 2) : 0;
      const uint32_t colour = colours[pair + (bit ? 0 : 1)];
      if (x >= f.width || y >= f.height) continue;
      uint8_t* p = f.pixels.data() + size_t(y) * f.stride + size_t(x) * (f.bits / 8);
      p[0] = uint8_t(colour);
      if (f.bits == 16) p[1] = uint8_t(colour >> 8);
    }
  }
}

}  // namespace

bool decode_video1(std::span<const uint8_t> chunk, FrameBuffer& frame) {
  Reader r{chunk.data(), chunk.size()};
  const bool wide = frame.bits == 16;
  const uint64_t across = (uint64_t(frame.width) + 3) / 4;
  const uint64_t blocks = across * ((uint64_t(frame.height) + 3) / 4);
  uint64_t b = 0;
  while (b < blocks) {
    uint32_t code;
    if (!r.u16(code)) return false;
    const uint32_t high = code >> 8;
    if (high >= 0x84 && high < 0x88) {
      b += code - 0x8400;  // blocks that keep the picture, this one included
      continue;
    }
    uint32_t colours[8] = {};
    const uint32_t bx = uint32_t(b % across), by = uint32_t(b / across);
    if (high < 0x80 || (!wide && high >= 0x90)) {
      bool eight = !wide && high >= 0x90;
      uint32_t count = eight ? 8 : 2;
      if (wide) {
        if (!r.u16(colours[0])) return false;
        eight = (colours[0] & 0x8000) != 0;
        count = eight ? 8 : 2;
        for (uint32_t k = 1; k < count; ++k) {
          if (!r.u16(colours[k])) return false;
        }
        for (uint32_t& c : colours) c &= 0x7FFF;
      } else {
        for (uint32_t k = 0; k < count; ++k) {
          if (!r.u8(colours[k])) return false;
        }
      }
      paint(frame, bx, by, colours, code, eight);
    } else {
      const uint32_t colour = wide ? code & 0x7FFF : code & 0xFF;
      std::fill(colours, colours + 8, colour);
      paint(frame, bx, by, colours, 0, false);
    }
    ++b;
  }
  return true;
}

}  // namespace media::avi
