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

// Copies `n` bytes from earlier output; the source ends at or before `dst`.
inline void copy_back(uint8_t* dst, const uint8_t* src, size_t n, size_t room) {
  if (n <= 16 && room >= 16) {
    // Two overlapping 8-byte moves; bytes past n are rewritten later.
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + 8, &b, 8);
    return;
  }
  std::memmove(dst, src, n);
}

struct Table {
  uint32_t offset[kTableSize];
  uint16_t length[kTableSize];
};

// Shared by both bit orders: `Reader` yields the next code of `width` bits,
// or false at the end of the data. `early` widens one code early.
template <typename Reader>
Decode run(Reader& reader, bool early, std::span<uint8_t> out) {
  Table t;
  uint8_t* o = out.data();
  const size_t cap = out.size();
  size_t pos = 0;
  int width = 9;
  uint32_t next = kFirstFree;
  bool have_prev = false;
  size_t prev_at = 0, prev_len = 0;
  while (pos < cap) {
    uint32_t code;
    if (!reader.next(width, code)) return Decode::corrupt;
    if (code == kClear) {
      width = 9;
      next = kFirstFree;
      have_prev = false;
      continue;
    }
    if (code == kEnd) return Decode::corrupt;  // ended before the strip was full
    const size_t at = pos;
    size_t len;
    if (code < 256) {
      o[pos++] = uint8_t(code);
      len = 1;
    } else if (!have_prev) {
      return Decode::corrupt;  // the first code after a clear is a byte
    } else if (code < next) {
      len = t.length[code];
      const size_t room = cap - pos;
      if (len > room) {
        std::memmove(o + pos, o + t.offset[code], room);
        return Decode::ok;
      }
      copy_back(o + pos, o + t.offset[code], len, room);
      pos += len;
    } else if (code == next) {
      // The string being defined: the previous one and its own first byte.
      len = prev_len + 1;
      const size_t room = cap - pos;
      if (len > room) {
        std::memmove(o + pos, o + prev_at, room < prev_len ? room : prev_len);
        if (room > prev_len) o[pos + prev_len] = o[prev_at];
        return Decode::ok;
      }
      std::memmove(o + pos, o + prev_at, prev_len);
      o[pos + prev_len] = o[prev_at];
      pos += len;
    } else {
      return Decode::corrupt;
    }
    if (have_prev && next < kTableSize) {
      t.offset[next] = uint32_t(prev_at);
      t.length[next] = uint16_t(prev_len + 1);
      ++next;
      const uint32_t limit = early ? (1u << width) - 1 : (1u << width);
      if (next >= limit && width < 12) ++width;
    }
    have_prev = true;
    prev_at = at;
    prev_len = len;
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
    return run(r, false, out);
  }
  MsbReader r{in.data(), in.data() + in.size()};
  return run(r, true, out);
}

namespace {

// Open-addressed dictionary of (prefix code, byte) -> code. A generation
// number marks the live entries, so a clear costs nothing.
constexpr uint32_t kHashBits = 13;
constexpr uint32_t kHashSize = 1u << kHashBits;

struct Dictionary {
  uint32_t key[kHashSize];  // generation << 20 | prefix << 8 | byte
  uint16_t code[kHashSize];
  uint32_t generation = 0;
};

struct MsbWriter {
  std::vector<uint8_t>& out;
  uint64_t buf = 0;
  int bits = 0;
  void put(uint32_t code, int width) {
    buf = buf << width | code;
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(buf >> bits));
    }
  }
  void flush() {
    if (bits > 0) out.push_back(uint8_t(buf << (8 - bits)));
    bits = 0;
  }
};

}  // namespace

void lzw_encode(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  static thread_local Dictionary dict{};
  Dictionary& d = dict;
  out.reserve(out.size() + in.size() / 2 + 16);
  MsbWriter w{out};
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
  if (in.empty()) {
    w.put(kEnd, width);
    w.flush();
    return;
  }
  uint32_t prefix = in[0];
  for (size_t i = 1; i < in.size(); ++i) {
    const uint8_t c = in[i];
    const uint32_t key = d.generation << 20 | prefix << 8 | c;
    uint32_t h = ((prefix << 8 | c) * 2654435761u) >> (32 - kHashBits);
    bool found = false;
    while (d.key[h] >> 20 == d.generation) {
      if (d.key[h] == key) {
        prefix = d.code[h];
        found = true;
        break;
      }
      h = (h + 1) & (kHashSize - 1);
    }
    if (found) continue;
    w.put(prefix, width);
    d.key[h] = key;
    d.code[h] = uint16_t(next);
    ++next;
    if (next > (1u << width) - 1 && width < 12) ++width;
    if (next == kTableSize - 2) {
      w.put(kClear, width);
      restart();
    }
    prefix = c;
  }
  w.put(prefix, width);
  // The reader adds an entry for this last code and may widen before EOI.
  ++next;
  if (next == kTableSize - 2) {
    w.put(kClear, width);
    width = 9;
  } else if (next > (1u << width) - 1 && width < 12) {
    ++width;
  }
  w.put(kEnd, width);
  w.flush();
}

}  // namespace image::tiff
