// The bit order of coded frames: least significant bit first out of 32-bit
// little-endian words; a frame ends on a word boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dorn::audio {

// Reads within one packet only. A read that would pass the packet's end
// gives 0 and sets `overrun`; the reader never touches a byte outside.
struct FrameBitReader {
  const uint8_t* data = nullptr;
  uint64_t limit = 0;  // bits in the packet
  uint64_t pos = 0;
  bool overrun = false;

  explicit FrameBitReader(std::span<const uint8_t> bytes)
      : data(bytes.data()), limit(uint64_t(bytes.size()) * 8) {}

  // n from 1 to 32.
  uint32_t read(unsigned n) {
    if (n > limit - pos) {
      overrun = true;
      pos = limit;
      return 0;
    }
    const uint64_t byte = pos >> 3;
    const unsigned shift = unsigned(pos & 7);
    const uint64_t avail = limit / 8 - byte;
    uint64_t word = 0;
    const unsigned take = avail >= 8 ? 8 : unsigned(avail);
    for (unsigned i = 0; i < take; ++i) word |= uint64_t(data[byte + i]) << (8 * i);
    pos += n;
    return uint32_t((word >> shift) & ((uint64_t(1) << n) - 1));
  }
  // Bytes from the start to the end of the current word.
  size_t bytes_used() const {
    const uint64_t words = (pos + 31) / 32;
    return size_t(std::min<uint64_t>(words * 4, limit / 8));
  }
};

// Writes a frame into 32-bit words.
struct FrameBitWriter {
  std::vector<uint32_t> words;
  uint64_t acc = 0;
  unsigned count = 0;

  void put(uint32_t value, unsigned n) {  // n from 0 to 32
    if (n == 0) return;
    acc |= uint64_t(value & uint32_t((uint64_t(1) << n) - 1)) << count;
    count += n;
    if (count >= 32) {
      words.push_back(uint32_t(acc));
      acc >>= 32;
      count -= 32;
    }
  }
  // Pads to the word boundary and appends the little-endian bytes to `out`.
  void finish(std::vector<uint8_t>& out) {
    if (count > 0) put(0, 32 - count);
    for (uint32_t w : words) {
      out.push_back(uint8_t(w));
      out.push_back(uint8_t(w >> 8));
      out.push_back(uint8_t(w >> 16));
      out.push_back(uint8_t(w >> 24));
    }
    words.clear();
  }
};

}  // namespace dorn::audio
