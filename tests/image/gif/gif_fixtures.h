// Hand-made GIF files for the reader tests: a byte builder and a plain LZW
// code writer, so streams an ordinary encoder never makes (a full
// dictionary without a clear, an undefined code, no end code) can be built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gif_test {

struct Code {
  uint32_t value;
  int bits;
};

// Packs codes least significant bit first into sub-blocks ending with the
// zero-length block.
inline std::string pack_codes(const std::vector<Code>& codes) {
  std::string bytes;
  uint32_t acc = 0;
  int n = 0;
  for (const Code& c : codes) {
    acc |= c.value << n;
    n += c.bits;
    while (n >= 8) {
      bytes.push_back(char(acc & 0xFF));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n) bytes.push_back(char(acc));
  std::string blocks;
  for (size_t i = 0; i < bytes.size(); i += 255) {
    const size_t len = std::min<size_t>(255, bytes.size() - i);
    blocks.push_back(char(len));
    blocks.append(bytes, i, len);
  }
  blocks.push_back('\0');
  return blocks;
}

// A plain encoder of single-pixel codes with the reader's width rules:
// every pixel sent as its root code (so entries are added but never used).
// `clear_when_full` false keeps sending 12-bit codes with a full table.
inline std::vector<Code> root_codes(const std::vector<uint8_t>& pixels, int min_size,
                                    bool clear_when_full, bool end_code) {
  const uint32_t clear = 1u << min_size;
  std::vector<Code> codes{{clear, min_size + 1}};
  uint32_t next = clear + 2;
  int bits = min_size + 1;
  bool first = true;
  for (uint8_t p : pixels) {
    codes.push_back({p, bits});
    if (!first && next < 4096) {
      ++next;
      if (next == (1u << bits) && bits < 12) ++bits;
    }
    first = false;
    if (next == 4096 && clear_when_full) {
      codes.push_back({clear, bits});
      next = clear + 2;
      bits = min_size + 1;
      first = true;
    }
  }
  if (end_code) codes.push_back({clear + 1, bits});
  return codes;
}

struct Builder {
  std::string s;
  Builder& u8(unsigned v) {
    s.push_back(char(v));
    return *this;
  }
  Builder& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Builder& str(const std::string& t) {
    s += t;
    return *this;
  }
  // "GIF89a", the screen and a global table of `entries` grey-blue colours
  // (entry i = (i, 0, 255 - i)), or no table when `entries` is 0.
  Builder& header(unsigned width, unsigned height, unsigned entries, const char* version = "89a") {
    str("GIF").str(version).u16(width).u16(height);
    unsigned bits = 0;
    while ((2u << bits) < entries) ++bits;
    u8(entries ? 0x80 | 0x70 | bits : 0x70).u8(0).u8(0);
    for (unsigned i = 0; i < (entries ? 2u << bits : 0); ++i) u8(i).u8(0).u8(255 - i);
    return *this;
  }
  Builder& control(int disposal, unsigned delay, int transparent) {
    u8(0x21).u8(0xF9).u8(4).u8(disposal << 2 | (transparent >= 0 ? 1 : 0)).u16(delay);
    return u8(transparent >= 0 ? transparent : 0).u8(0);
  }
  Builder& loop(unsigned count) {
    return u8(0x21).u8(0xFF).u8(11).str("NETSCAPE2.0").u8(3).u8(1).u16(count).u8(0);
  }
  Builder& comment(const std::string& text) {
    return u8(0x21).u8(0xFE).u8(unsigned(text.size())).str(text).u8(0);
  }
  Builder& image(unsigned left, unsigned top, unsigned width, unsigned height, int min_size,
                 const std::vector<Code>& codes, bool interlaced = false,
                 unsigned local_entries = 0) {
    u8(',').u16(left).u16(top).u16(width).u16(height);
    unsigned bits = 0;
    while ((2u << bits) < local_entries) ++bits;
    u8((interlaced ? 0x40 : 0) | (local_entries ? 0x80 | bits : 0));
    for (unsigned i = 0; i < (local_entries ? 2u << bits : 0); ++i) u8(255 - i).u8(i).u8(7);
    u8(unsigned(min_size));
    return str(pack_codes(codes));
  }
  Builder& trailer() { return u8(';'); }
};

}  // namespace gif_test
