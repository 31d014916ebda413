// TIFF LZW. Every string the decoder knows was written to the output once,
// contiguously: an entry is the place and length of that copy, so a code is
// one copy from earlier output, and a new entry (the previous string plus
// the first byte of this one) is the previous copy lengthened by a byte.
#include <cstring>

#include "image/tiff/tiff_codecs.h"

namespace image::tiff {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableSize = 4096;

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Shared by both bit orders: `Reader` yields the next code of `width` bits,
// or false at the end of the data. kEarly widens one code early.
template <bool kEarly, typename Reader>
Decode run(Reader reader, std::span<uint8_t> out) {  // by value: the bit buffer stays in registers
  // Where the string of each code from 258 on lies, and its length.
  const uint8_t* src[kTableSize];
  uint16_t len[kTableSize];
  uint8_t* o = out.data();
  uint8_t* const end = o + out.size();
  int width = 9;
  uint32_t next = kFirstFree;
  uint32_t widen_at = kEarly ? 511 : 512;
  const uint8_t* prev = nullptr;  // the previous string
  size_t prev_len = 0;
  // The first code of the data and after each clear is a byte of its own.
  const auto restart = [&]() {
    width = 9;
    next = kFirstFree;
    widen_at = kEarly ? 511 : 512;
    uint32_t code;
    do {
      if (!reader.next(width, code)) return false;
    } while (code == kClear);
    if (code >= 256) return false;
    *o = uint8_t(code);
    prev = o++;
    prev_len = 1;
    return true;
  };
  if (o < end && !restart()) return Decode::corrupt;
  while (o < end) {
    uint32_t code;
    if (!reader.next(width, code)) return Decode::corrupt;
    size_t n;
    if (code >= kClear) {
      if (code == kClear) {
        if (!restart()) return Decode::corrupt;
        continue;
      }
      // The end code before the strip is full, a code not defined yet:
      // damaged data.
      if (code == kEnd || code > next) return Decode::corrupt;
      if (code == next) {
        // The string being defined: the previous one and its first byte.
        n = prev_len + 1;
        const size_t room = size_t(end - o);
        if (n > room) {
          std::memmove(o, prev, room);
          return Decode::ok;
        }
        std::memmove(o, prev, prev_len);
        o[prev_len] = prev[0];
        goto add;
      }
    }
    if (code < 256) {  // a byte: most codes of pictures that hardly compress
      *o = uint8_t(code);
      n = 1;
      goto add;
    }
    n = len[code];
    if (n <= 8 && size_t(end - o) >= 8) {
      // One 8-byte move; the bytes past n are rewritten by later codes.
      uint64_t a;
      std::memcpy(&a, src[code], 8);
      std::memcpy(o, &a, 8);
    } else if (n <= 16 && size_t(end - o) >= 16) {
      uint64_t a, b;
      std::memcpy(&a, src[code], 8);
      std::memcpy(&b, src[code] + 8, 8);
      std::memcpy(o, &a, 8);
      std::memcpy(o + 8, &b, 8);
    } else {
      const size_t room = size_t(end - o);
      if (n > room) {
        std::memmove(o, src[code], room);
        return Decode::ok;
      }
      std::memmove(o, src[code], n);
    }
  add:
    if (next < kTableSize) {
      src[next] = prev;
      len[next] = uint16_t(prev_len + 1);
      if (++next >= widen_at) {
        if (width < 12) ++width;
        widen_at = width < 12 ? (kEarly ? (1u << width) - 1 : 1u << width) : kTableSize + 1;
      }
    }
    prev = o;
    prev_len = n;
    o += n;
  }
  return Decode::ok;
}

// Most significant bit first, a 64-bit buffer refilled eight bytes at once.
struct MsbReader {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf = 0;
  int bits = 0;
  bool next(int width, uint32_t& code) {
    if (bits < width) {
      if (end - p >= 8) {
        buf |= load_be64(p) >> bits;
        p += (63 - bits) >> 3;
        bits |= 56;
      } else {
        while (bits <= 56 && p < end) {
          buf |= uint64_t(*p++) << (56 - bits);
          bits += 8;
        }
        if (bits < width) return false;
      }
    }
    code = uint32_t(buf >> (64 - width));
    buf <<= width;
    bits -= width;
    return true;
  }
};

// Least significant bit first (the old layout).
struct LsbReader {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf = 0;
  int bits = 0;
  bool next(int width, uint32_t& code) {
    while (bits < width && p < end) {
      buf |= uint64_t(*p++) << bits;
      bits += 8;
    }
    if (bits < width) return false;
    code = uint32_t(buf & ((1u << width) - 1));
    buf >>= width;
    bits -= width;
    return true;
  }
};

}  // namespace

Decode lzw_decode(std::span<const uint8_t> in, std::span<uint8_t> out) {
  if (in.size() >= 2 && in[0] == 0 && (in[1] & 1)) {
    LsbReader r{in.data(), in.data() + in.size()};
    return run<false>(r, out);
  }
  MsbReader r{in.data(), in.data() + in.size()};
  return run<true>(r, out);
}

namespace {

// Open-addressed dictionary of (prefix code, byte) -> code. A generation
// number marks the live entries, so a clear costs nothing.
constexpr uint32_t kHashBits = 14;
constexpr uint32_t kHashSize = 1u << kHashBits;

struct Dictionary {
  uint32_t key[kHashSize];  // generation << 20 | prefix << 8 | byte
  uint16_t code[kHashSize];
  uint32_t generation = 0;
};

// Codes into a buffer sized for the worst case beforehand.
struct MsbWriter {
  uint8_t* p;
  uint64_t buf = 0;
  int bits = 0;
  void put(uint32_t code, int width) {
    buf = buf << width | code;
    bits += width;
    if (bits >= 32) {
      bits -= 32;
      const uint32_t v = uint32_t(buf >> bits);
      p[0] = uint8_t(v >> 24);
      p[1] = uint8_t(v >> 16);
      p[2] = uint8_t(v >> 8);
      p[3] = uint8_t(v);
      p += 4;
    }
  }
  void flush() {
    while (bits >= 8) {
      bits -= 8;
      *p++ = uint8_t(buf >> bits);
    }
    if (bits > 0) *p++ = uint8_t(buf << (8 - bits));
    bits = 0;
  }
};

}  // namespace

void lzw_encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  static thread_local Dictionary dict{};
  Dictionary& d = dict;
  // At most one 12-bit code per byte, a clear code per 4094 codes, and the
  // clear and end codes around them.
  const size_t start = out.size();
  out.resize(start + in.size() * 3 / 2 + (in.size() / 4094 + 4) * 2 + 8);
  MsbWriter w{out.data() + start};
  int width = 9;
  uint32_t next = kFirstFree;
  const auto restart = [&] {
    // 12 bits of generation keep keys unique until it wraps; then wipe.
    if (++d.generation == (1u << 12)) {
      std::memset(d.key, 0, sizeof d.key);
      d.generation = 1;
    }
    width = 9;
    next = kFirstFree;
  };
  restart();
  w.put(kClear, width);
  if (!in.empty()) {
    uint32_t prefix = in[0];
    const uint8_t* p = in.data() + 1;
    const uint8_t* const end = in.data() + in.size();
    uint32_t gen = d.generation << 20;
    for (; p < end; ++p) {
      const uint32_t c = *p;
      const uint32_t pair = prefix << 8 | c;
      const uint32_t key = gen | pair;
      uint32_t h = (pair * 2654435761u) >> (32 - kHashBits);
      for (;;) {
        const uint32_t k = d.key[h];
        if (k == key) break;
        if ((k & 0xFFF00000u) != gen) break;
        h = (h + 1) & (kHashSize - 1);
      }
      if (d.key[h] == key) {
        prefix = d.code[h];
        continue;
      }
      w.put(prefix, width);
      d.key[h] = key;
      d.code[h] = uint16_t(next);
      ++next;
      if (next > (1u << width) - 1 && width < 12) ++width;
      if (next == kTableSize - 2) {
        w.put(kClear, width);
        restart();
        gen = d.generation << 20;
      }
      prefix = c;
    }
    w.put(prefix, width);
    // The reader adds an entry for this last code and may widen before the
    // end code.
    ++next;
    if (next == kTableSize - 2) {
      w.put(kClear, width);
      width = 9;
    } else if (next > (1u << width) - 1 && width < 12) {
      ++width;
    }
  }
  w.put(kEnd, width);
  w.flush();
  out.resize(size_t(w.p - out.data()));
}

}  // namespace image::tiff
