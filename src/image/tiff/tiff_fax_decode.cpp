// Fax decoding: modified Huffman, T.4 (one- and two-dimensional) and T.6.
// A row is decoded as its changing elements (the columns where the colour
// changes, starting white), which the next row's two-dimensional codes are
// read against, then painted as 1-bit pixels (black = 1).
#include <cstring>
#include <vector>

#include "image/tiff/tiff_codecs.h"
#include "image/tiff/tiff_fax_tables.h"

namespace image::tiff {

namespace {

constexpr int kPeek = 13;  // the longest run code

struct RunEntry {
  int16_t run;     // -1: no code
  uint8_t length;  // bits of the code
};

struct ModeEntry {
  uint8_t mode;
  uint8_t length;
};

struct Tables {
  RunEntry run[2][1 << kPeek];
  ModeEntry mode[1 << 7];
};

template <typename T, typename E>
void fill(T* table, int peek, uint32_t code, int length, E entry) {
  const uint32_t first = code << (peek - length);
  for (uint32_t i = 0; i < (1u << (peek - length)); ++i) table[first + i] = entry;
}

const Tables& tables() {
  static const Tables* t = [] {
    auto* tb = new Tables;
    for (int c = 0; c < 2; ++c) {
      for (auto& e : tb->run[c]) e = {-1, 0};
      for (const auto& code : c == 0 ? std::span<const fax::Code>(fax::kWhite)
                                     : std::span<const fax::Code>(fax::kBlack))
        fill(tb->run[c], kPeek, fax::code_value(code.bits), fax::code_length(code.bits),
             RunEntry{int16_t(code.run), uint8_t(fax::code_length(code.bits))});
      for (const auto& code : fax::kExtended)
        fill(tb->run[c], kPeek, fax::code_value(code.bits), fax::code_length(code.bits),
             RunEntry{int16_t(code.run), uint8_t(fax::code_length(code.bits))});
    }
    for (auto& e : tb->mode) e = {fax::kBadMode, 0};
    for (const auto& m : fax::kModes)
      fill(tb->mode, 7, fax::code_value(m.bits), fax::code_length(m.bits),
           ModeEntry{uint8_t(m.mode), uint8_t(fax::code_length(m.bits))});
    return tb;
  }();
  return *t;
}

// Most significant bit first; past the end it reads zero bits, which no
// code begins with so long that decoding does not stop.
struct Bits {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf = 0;
  int bits = 0;
  uint32_t past_end = 0;  // zero bytes supplied after the data

  void fill() {
    while (bits <= 56) {
      uint8_t b = 0;
      if (p < end)
        b = *p++;
      else
        ++past_end;
      buf |= uint64_t(b) << (56 - bits);
      bits += 8;
    }
  }
  uint32_t peek(int n) {
    if (bits < n) fill();
    return uint32_t(buf >> (64 - n));
  }
  void skip(int n) {
    buf <<= n;
    bits -= n;
  }
  void align() { skip(bits & 7); }
  bool exhausted() const { return past_end > 8; }
};

// One run of colour c (make-up codes then a terminating code); -1 on a bad
// code or a run past the row.
int32_t read_run(Bits& in, const Tables& t, int c, int32_t room) {
  int32_t total = 0;
  for (;;) {
    const RunEntry e = t.run[c][in.peek(kPeek)];
    if (e.length == 0) return -1;
    in.skip(e.length);
    total += e.run;
    if (total > room) return -1;
    if (e.run < 64) return total;
  }
}

// Sets bits [from, to) of a row.
void paint(uint8_t* row, uint32_t from, uint32_t to) {
  if (from >= to) return;
  uint32_t a = from >> 3, b = (to - 1) >> 3;
  const uint8_t head = uint8_t(0xFF >> (from & 7));
  const uint8_t tail = uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (a == b) {
    row[a] |= head & tail;
    return;
  }
  row[a] |= head;
  if (b > a + 1) std::memset(row + a + 1, 0xFF, b - a - 1);
  row[b] |= tail;
}

void paint_row(uint8_t* row, size_t stride, const std::vector<uint32_t>& changes, uint32_t width) {
  std::memset(row, 0, stride);
  for (size_t i = 0; i < changes.size(); i += 2) {
    const uint32_t to = i + 1 < changes.size() ? changes[i + 1] : width;
    paint(row, changes[i], to < width ? to : width);
  }
}

bool decode_1d(Bits& in, const Tables& t, uint32_t width, std::vector<uint32_t>& cur) {
  cur.clear();
  uint32_t pos = 0;
  int colour = 0;
  while (pos < width) {
    const int32_t run = read_run(in, t, colour, int32_t(width - pos));
    if (run < 0) return false;
    pos += uint32_t(run);
    cur.push_back(pos);
    colour ^= 1;
  }
  return true;
}

// `ref` holds the row above's changes followed by two entries of `width`.
bool decode_2d(Bits& in, const Tables& t, uint32_t width, const std::vector<uint32_t>& ref,
               std::vector<uint32_t>& cur) {
  cur.clear();
  int64_t a0 = -1;
  int colour = 0;
  size_t k = 0;  // search start for b1
  const size_t n = ref.size();
  const auto at = [&](size_t i) { return int64_t(i < n ? ref[i] : width); };
  while (a0 < int64_t(width)) {
    // b1: the first change of the row above to the right of a0 whose new
    // colour is the opposite of a0's (even entries change to black). It
    // lies at most one entry left of the last one found.
    if (k > 0) --k;
    if ((k & 1) != size_t(colour)) ++k;
    while (k < n && int64_t(ref[k]) <= a0) k += 2;
    const int64_t b1 = at(k);
    const ModeEntry m = t.mode[in.peek(7)];
    if (m.length == 0) return false;
    in.skip(m.length);
    switch (m.mode) {
      case fax::kPass: {
        const int64_t b2 = at(k + 1);
        a0 = b2;
        k += 2;
        break;
      }
      case fax::kHorizontal: {
        const int64_t start = a0 < 0 ? 0 : a0;
        const int32_t r1 = read_run(in, t, colour, int32_t(width - start));
        if (r1 < 0) return false;
        const int32_t r2 = read_run(in, t, colour ^ 1, int32_t(width - start - r1));
        if (r2 < 0) return false;
        cur.push_back(uint32_t(start + r1));
        cur.push_back(uint32_t(start + r1 + r2));
        a0 = start + r1 + r2;
        break;
      }
      default: {
        const int64_t a1 = b1 + fax::vertical_offset(fax::Mode(m.mode));
        if (a1 < 0 || a1 < a0 || a1 > int64_t(width)) return false;
        cur.push_back(uint32_t(a1));
        a0 = a1;
        colour ^= 1;
        break;
      }
    }
    if (in.exhausted()) return false;
  }
  return true;
}

// Skips an end-of-line code (eleven or more zero bits and a one) if there
// is one; false when only zeros remain.
bool skip_eol(Bits& in) {
  if (in.peek(12) > 1) return true;  // no end-of-line here
  int zeros = 0;
  while (in.peek(1) == 0) {
    in.skip(1);
    ++zeros;
    if (in.exhausted()) return false;
  }
  if (zeros >= 11) in.skip(1);
  return true;
}

}  // namespace

Decode fax_decode(std::span<const uint8_t> data, const FaxStrip& strip, std::span<uint8_t> out) {
  const Tables& t = tables();
  if (strip.stride == 0 || out.size() < strip.stride * strip.rows) return Decode::corrupt;
  std::memset(out.data(), 0, out.size());
  Bits in{data.data(), data.data() + data.size()};
  std::vector<uint32_t> ref{strip.width, strip.width}, cur;
  ref.reserve(strip.width + 4);
  cur.reserve(strip.width + 4);
  for (uint32_t y = 0; y < strip.rows; ++y) {
    bool two_d = false;
    if (strip.coding == Fax::mh) {
      in.align();
    } else if (strip.coding == Fax::t4) {
      if (!skip_eol(in)) return Decode::corrupt;
      if (strip.two_dimensional) {
        two_d = in.peek(1) == 0;
        in.skip(1);
      }
    } else {
      two_d = true;
    }
    const bool ok =
        two_d ? decode_2d(in, t, strip.width, ref, cur) : decode_1d(in, t, strip.width, cur);
    if (!ok) return Decode::corrupt;
    paint_row(out.data() + y * strip.stride, strip.stride, cur, strip.width);
    ref.assign(cur.begin(), cur.end());
    ref.push_back(strip.width);
    ref.push_back(strip.width);
  }
  return Decode::ok;
}

}  // namespace image::tiff
