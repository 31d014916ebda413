// Decoding the chunks of one FLIC frame. Every count and run is checked
// against the data that holds it and every write is clipped to the picture:
// a damaged chunk stops where its data stops and draws nothing outside.
#include <algorithm>
#include <cstring>

#include "media/flic/flic_format.h"

namespace media::flic {

namespace {

// Reads forward through one chunk's data; a read past the end fails and
// leaves the cursor where it was.
struct Cursor {
  std::span<const uint8_t> data;
  size_t at = 0;

  // Compared as remaining bytes against n so a huge n cannot wrap around at + n; at never passes
  // data.size(), since it only moves after this check.
  bool has(size_t n) const { return data.size() - at >= n; }
  bool u8(uint32_t& v) {
    if (!has(1)) return false;
    v = data[at++];
    return true;
  }
  bool u16(uint32_t& v) {
    if (!has(2)) return false;
    v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8;
    at += 2;
    return true;
  }
  const uint8_t* take(size_t n) {
    if (!has(n)) return nullptr;
    const uint8_t* p = data.data() + at;
    at += n;
    return p;
  }
};

// Writes `count` bytes at column x of row y, clipped to the picture.
void put_bytes(const Canvas& c, uint64_t y, uint64_t x, const uint8_t* bytes, uint64_t count) {
  // x and y are 64-bit so skips added up by the delta decoders can run past the picture without
  // wrapping; a write that starts outside draws nothing, and one that crosses the right edge is
  // cut at the width.
  if (y >= c.height || x >= c.width) return;
  const uint64_t n = std::min<uint64_t>(count, c.width - x);
  std::memcpy(c.pixels + y * c.pitch + x, bytes, size_t(n));
}

void fill_bytes(const Canvas& c, uint64_t y, uint64_t x, uint8_t value, uint64_t count) {
  if (y >= c.height || x >= c.width) return;
  const uint64_t n = std::min<uint64_t>(count, c.width - x);
  std::memset(c.pixels + y * c.pitch + x, value, size_t(n));
}

// Writes the two-byte pattern `pairs` times from x; when a pair starts on the last column, its
// second byte is dropped.
void put_pairs(const Canvas& c, uint64_t y, uint64_t x, const uint8_t pair[2], uint64_t pairs) {
  if (y >= c.height) return;
  for (uint64_t k = 0; k < pairs && x < c.width; ++k, x += 2) {
    c.pixels[y * c.pitch + x] = pair[0];
    if (x + 1 < c.width) c.pixels[y * c.pitch + x + 1] = pair[1];
  }
}

uint8_t expand_64(uint8_t v) {
  v = std::min<uint8_t>(v, 63);  // 64-level components above 63 are out of range
  // Scales 0..63 to 0..255 by v*4 plus the top two bits of v: 63 gives 252+3=255, 32 gives
  // 128+2=130.
  return uint8_t(v * 4 + v / 16);
}

// Each packet skips entries, then sets count entries, where a count byte of 0 means 256; entries
// past 255 are read but dropped, and a packet whose colours run past the data ends the chunk,
// keeping the earlier packets.
void palette_chunk(Cursor in, uint8_t palette[768], bool levels_64) {
  uint32_t packets = 0;
  if (!in.u16(packets)) return;
  uint32_t entry = 0;
  for (uint32_t p = 0; p < packets; ++p) {
    uint32_t skip = 0, count = 0;
    if (!in.u8(skip) || !in.u8(count)) return;
    if (count == 0) count = 256;
    const uint8_t* rgb = in.take(size_t(count) * 3);
    if (!rgb) return;
    entry += skip;
    for (uint32_t k = 0; k < count && entry < 256; ++k, ++entry) {
      for (int i = 0; i < 3; ++i) {
        const uint8_t v = rgb[k * 3 + i];
        palette[entry * 3 + i] = levels_64 ? expand_64(v) : v;
      }
    }
  }
}

// A line opens with words whose top two bits are set (a line skip holding the two's complement of
// the count: 0xFFFE skips 2) or with only the top bit set (its low byte goes into the last pixel);
// the first word without the top bit is the packet count. Skips do not count toward `lines`.
void word_delta(Cursor in, const Canvas& c) {
  uint32_t lines = 0;
  if (!in.u16(lines)) return;
  uint64_t y = 0;
  for (uint32_t line = 0; line < lines && y < c.height; ++line, ++y) {
    uint32_t word = 0;
    if (!in.u16(word)) return;
    while (word & 0x8000) {
      if (word & 0x4000) {
        y += 0x10000 - word;  // skip lines
        if (y >= c.height) return;
      } else if (c.width > 0) {
        c.pixels[y * c.pitch + c.width - 1] = uint8_t(word);  // the last pixel of an odd line
      }
      if (!in.u16(word)) return;
    }
    uint64_t x = 0;
    for (uint32_t p = 0; p < word; ++p) {
      uint32_t skip = 0, count = 0;
      if (!in.u8(skip) || !in.u8(count)) return;
      x += skip;
      // A positive count copies that many pixel pairs; a negative one repeats a single pair: count
      // byte 0xFD is -3, so one pair is written three times, six pixels.
      const int8_t signed_count = int8_t(count);
      if (signed_count >= 0) {
        const uint8_t* bytes = in.take(size_t(signed_count) * 2);
        if (!bytes) return;
        put_bytes(c, y, x, bytes, uint64_t(signed_count) * 2);
        x += uint64_t(signed_count) * 2;
      } else {
        const uint8_t* pair = in.take(2);
        if (!pair) return;
        put_pairs(c, y, x, pair, uint64_t(-signed_count));
        x += uint64_t(-signed_count) * 2;
      }
    }
  }
}

// Decodes `lines` consecutive lines from line `first`, each led by a packet-count byte; positive
// counts copy bytes, negative ones fill -count bytes with one value.
void byte_delta(Cursor in, const Canvas& c) {
  uint32_t first = 0, lines = 0;
  if (!in.u16(first) || !in.u16(lines)) return;
  for (uint64_t y = first; y < uint64_t(first) + lines && y < c.height; ++y) {
    uint32_t packets = 0;
    if (!in.u8(packets)) return;
    uint64_t x = 0;
    for (uint32_t p = 0; p < packets; ++p) {
      uint32_t skip = 0, count = 0;
      if (!in.u8(skip) || !in.u8(count)) return;
      x += skip;
      const int8_t signed_count = int8_t(count);
      if (signed_count >= 0) {
        const uint8_t* bytes = in.take(size_t(signed_count));
        if (!bytes) return;
        put_bytes(c, y, x, bytes, uint64_t(signed_count));
        x += uint64_t(signed_count);
      } else {
        uint32_t value = 0;
        if (!in.u8(value)) return;
        fill_bytes(c, y, x, uint8_t(value), uint64_t(-signed_count));
        x += uint64_t(-signed_count);
      }
    }
  }
}

// Each line begins with a count byte that is skipped, and its packets run until the width is
// covered; here negative counts copy bytes and positive ones repeat a byte, the opposite of the
// deltas. A zero count still consumes its value byte, so the loop ends when the data does.
void byte_run(Cursor in, const Canvas& c) {
  for (uint64_t y = 0; y < c.height; ++y) {
    uint32_t ignored = 0;
    if (!in.u8(ignored)) return;
    uint64_t x = 0;
    while (x < c.width) {
      uint32_t count = 0;
      if (!in.u8(count)) return;
      const int8_t signed_count = int8_t(count);
      if (signed_count < 0) {
        const uint8_t* bytes = in.take(size_t(-signed_count));
        if (!bytes) return;
        put_bytes(c, y, x, bytes, uint64_t(-signed_count));
        x += uint64_t(-signed_count);
      } else {
        uint32_t value = 0;
        if (!in.u8(value)) return;
        fill_bytes(c, y, x, uint8_t(value), uint64_t(signed_count));
        x += uint64_t(signed_count);
      }
    }
  }
}

// Rows are exactly width bytes, packed without the canvas pitch; a short chunk leaves the lower
// rows as they were.
void literal(Cursor in, const Canvas& c) {
  for (uint64_t y = 0; y < c.height; ++y) {
    const uint8_t* row = in.take(c.width);
    if (!row) return;
    put_bytes(c, y, 0, row, c.width);
  }
}

}  // namespace

// Each chunk header is a 32-bit size given as two 16-bit halves (it includes the 6 header bytes)
// and then a type; each coder gets a cursor bounded by that size, so an overrun inside one chunk
// cannot read into the next.
bool decode_frame(std::span<const uint8_t> data, uint32_t chunk_count, const Canvas& canvas,
                  uint8_t palette[768]) {
  bool palette_changed = false;
  Cursor frame{data};
  for (uint32_t k = 0; k < chunk_count; ++k) {
    uint32_t low = 0, high = 0, type = 0;
    if (!frame.u16(low) || !frame.u16(high) || !frame.u16(type)) break;
    const uint64_t size = uint64_t(low) | uint64_t(high) << 16;
    // A chunk that claims less than its own header or more than the frame
    // holds ends the frame: nothing after it can be trusted.
    if (size < kChunkHeaderBytes || !frame.has(size - kChunkHeaderBytes)) break;
    const Cursor chunk{std::span(frame.take(size - kChunkHeaderBytes), size - kChunkHeaderBytes)};
    switch (type) {
      case chunk_palette_256:
      case chunk_palette_64:
        palette_chunk(chunk, palette, type == chunk_palette_64);
        // Reported for any palette chunk, even one whose packets were cut short.
        palette_changed = true;
        break;
      case chunk_word_delta:
        word_delta(chunk, canvas);
        break;
      case chunk_byte_delta:
        byte_delta(chunk, canvas);
        break;
      case chunk_black:
        // A black chunk uses no data: it zeroes width bytes of each row and leaves the bytes
        // between width and pitch.
        for (uint64_t y = 0; y < canvas.height; ++y)
          std::memset(canvas.pixels + y * canvas.pitch, 0, canvas.width);
        break;
      case chunk_byte_run:
        byte_run(chunk, canvas);
        break;
      case chunk_literal:
        literal(chunk, canvas);
        break;
      default:
        break;  // other chunks are skipped by their size
    }
  }
  return palette_changed;
}

}  // namespace media::flic
