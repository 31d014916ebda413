// The plane streams' bit reader: 32-bit little-endian words, bits taken from
// the least significant end, a word fetched only when more bits are needed
// than are held. Where a plane ends is the first word not yet fetched, so
// the next plane begins there.
//
// Past the end of the frame's data the reader hands out zero bits, so a
// look-ahead for a short code at the very end of a stream stays harmless;
// only consuming a bit that is not in the data makes the read an overrun.
// Callers ask overrun() where it matters (after each block row and plane):
// zero bits keep every loop bounded meanwhile, and the reads stay free of a
// test per bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorn {

struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;  // byte offset of the next word to fetch (may lie past size)
  uint64_t bits = 0;
  unsigned count = 0;

  BitReader() = default;
  BitReader(const uint8_t* d, size_t n, size_t start) : data(d), size(n), pos(start) {}

  // The last partial word (and zeros past the end) out of line, taking
  // values only: the reader itself never has its address taken, so the
  // compiler can keep it in registers.
  [[gnu::noinline]] static uint32_t tail_word(const uint8_t* data, size_t size, size_t pos) {
    uint32_t word = 0;
    for (size_t i = 0; pos + i < size; ++i) word |= uint32_t(data[pos + i]) << (8 * i);
    return word;
  }
  [[gnu::always_inline]] void fetch() {
    uint32_t word;
    if (pos < size && size - pos >= 4) [[likely]] {
      std::memcpy(&word, data + pos, 4);
      word = le32(word);
    } else {
      word = tail_word(data, size, pos);
    }
    pos += 4;
    bits |= uint64_t(word) << count;
    count += 32;
  }
  // The next n bits (n <= 32) without consuming them.
  uint32_t peek(unsigned n) {
    if (count < n) fetch();
    return uint32_t(bits & ((uint64_t(1) << n) - 1));
  }
  void skip(unsigned n) {
    bits >>= n;
    count -= n;
  }
  uint32_t read(unsigned n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  bool flag() {
    if (count == 0) fetch();
    bool set = bits & 1;
    bits >>= 1;
    --count;
    return set;
  }

  // How many of the next bits, at most `limit`, are 0 in a row (bits not
  // yet fetched count as not 0); consumes nothing. Lets a coder pass over a
  // run of clear flags at once.
  unsigned zero_run(unsigned limit) {
    if (count == 0) fetch();
    // Bits above the held ones are 0 and count is at most 63: a bit set at
    // `count` stops the count there without a comparison.
    const unsigned run = unsigned(std::countr_zero(bits | uint64_t(1) << count));
    return run < limit ? run : limit;
  }

  uint64_t consumed() const { return uint64_t(pos) * 8 - count; }
  // Whether bits past the data's end have been consumed.
  bool overrun() const { return pos > size && consumed() > uint64_t(size) * 8; }

 private:
  static uint32_t le32(uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(w);
#else
    return w;
#endif
  }
};

}  // namespace dorn
