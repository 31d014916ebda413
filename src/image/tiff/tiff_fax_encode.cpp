// Fax encoding: modified Huffman, one-dimensional T.4 and T.6.
#include <vector>

#include "image/tiff/tiff_codecs.h"
#include "image/tiff/tiff_fax_tables.h"

namespace image::tiff {

namespace {

// A code as its bits right-aligned in `value` and its length in bits, taken by `pack` from the
// shared tables' bit strings.
struct Packed {
  uint16_t value;
  uint8_t length;
};

// Indexed by colour (0 white, 1 black): `term` by runs 0 to 63, `makeup` by run / 64, `mode` by
// fax::Mode. Entries never filled stay {0, 0} and write nothing.
struct EncodeTables {
  Packed term[2][64];
  Packed makeup[2][41];  // index run / 64, 1 to 40
  Packed mode[fax::kBadMode];
};

Packed pack(const char* bits) {
  return {uint16_t(fax::code_value(bits)), uint8_t(fax::code_length(bits))};
}

const EncodeTables& tables() {
  static const EncodeTables t = [] {
    EncodeTables e{};
    for (int c = 0; c < 2; ++c) {
      for (const auto& code : c == 0 ? std::span<const fax::Code>(fax::kWhite)
                                     : std::span<const fax::Code>(fax::kBlack)) {
        if (code.run < 64)
          e.term[c][code.run] = pack(code.bits);
        else
          e.makeup[c][code.run / 64] = pack(code.bits);
      }
      // The extended make-up codes are shared, so both colours get them.
      for (const auto& code : fax::kExtended) e.makeup[c][code.run / 64] = pack(code.bits);
    }
    for (const auto& m : fax::kModes) e.mode[m.mode] = pack(m.bits);
    return e;
  }();
  return t;
}

// Pending bits are the low `bits` bits of `buf`. Each full byte is pushed most significant bit
// first, so at most 7 bits wait between calls.
struct BitWriter {
  std::vector<uint8_t>& out;
  uint64_t buf = 0;
  int bits = 0;
  void put(uint32_t value, int length) {
    // `value` must fit in `length` bits; higher bits would be ORed into the pending ones.
    buf = buf << length | value;
    bits += length;
    while (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(buf >> bits));
    }
  }
  void put(Packed p) { put(p.value, p.length); }
  void align() {
    if (bits > 0) put(0, 8 - bits);
  }
};

constexpr uint32_t kEol = 1;  // eleven zeros and a one
constexpr int kEolBits = 12;

void put_run(BitWriter& w, const EncodeTables& t, int colour, uint32_t run) {
  // The loop leaves `run` below 2624, so run / 64 is at most 40. A terminating code always ends
  // the run, even for 0, which the decoder's read_run needs to stop. Example: 3000 gives make-up
  // 2560, then make-up [6] (384), then terminating 56.
  while (run >= 2560 + 64) {
    w.put(t.makeup[colour][40]);
    run -= 2560;
  }
  if (run >= 64) {
    w.put(t.makeup[colour][run / 64]);
    run %= 64;
  }
  w.put(t.term[colour][run]);
}

// The changing elements of a row (black = 1 bits), then `width` twice.
void changes_of(const uint8_t* row, uint32_t width, std::vector<uint32_t>& out) {
  out.clear();
  int colour = 0;
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t byte = row[x >> 3];
    // Whole bytes of the current colour are passed over at once.
    if ((x & 7) == 0 && x + 8 <= width && byte == (colour ? 0xFF : 0x00)) {
      x += 7;
      continue;
    }
    const int bit = (byte >> (7 - (x & 7))) & 1;
    if (bit != colour) {
      out.push_back(x);
      colour = bit;
    }
  }
  // The final `width` stops encode_1d's loop at the row end.
  out.push_back(width);
  out.push_back(width);
}

// Runs alternate from white, so a row starting black begins with a white run of 0. Example: width
// 8 all white, `cur` {8, 8}, gives one white run of 8.
void encode_1d(BitWriter& w, const EncodeTables& t, const std::vector<uint32_t>& cur,
               uint32_t width) {
  uint32_t pos = 0;
  int colour = 0;
  for (size_t i = 0; pos < width; ++i) {
    const uint32_t next = cur[i];
    put_run(w, t, colour, next - pos);
    pos = next;
    colour ^= 1;
  }
}

// This mirrors decode_2d. a1 is the row's first change right of a0, and b1 is the row above's
// first change right of a0 to a0's opposite colour (even entries turn black). b2 follows b1. Pass,
// vertical or horizontal mode is chosen in that order.
void encode_2d(BitWriter& w, const EncodeTables& t, const std::vector<uint32_t>& ref,
               const std::vector<uint32_t>& cur, uint32_t width) {
  int64_t a0 = -1;
  int colour = 0;
  size_t ka = 0, kb = 0;
  const size_t na = cur.size(), nb = ref.size();
  const auto at = [width](const std::vector<uint32_t>& v, size_t i) {
    return int64_t(i < v.size() ? v[i] : width);
  };
  while (a0 < int64_t(width)) {
    while (ka < na && int64_t(cur[ka]) <= a0) ++ka;
    const int64_t a1 = at(cur, ka);
    // As in the decoder, b1 can lie one entry left of the last one found, so the search steps back
    // and fixes the parity.
    if (kb > 0) --kb;
    if ((kb & 1) != size_t(colour)) ++kb;
    while (kb < nb && int64_t(ref[kb]) <= a0) kb += 2;
    const int64_t b1 = at(ref, kb), b2 = at(ref, kb + 1);
    if (b2 < a1) {
      w.put(t.mode[fax::kPass]);
      a0 = b2;
      kb += 2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static constexpr fax::Mode kVertical[] = {fax::kVL3, fax::kVL2, fax::kVL1, fax::kV0,
                                                fax::kVR1, fax::kVR2, fax::kVR3};
      // a1 - b1 + 3 maps -3..3 to 0..6, e.g. a1 = b1 - 2 picks kVL2.
      w.put(t.mode[kVertical[a1 - b1 + 3]]);
      a0 = a1;
      colour ^= 1;
    } else {
      const int64_t a2 = at(cur, ka + 1);
      // At the row start a0 is -1, so the first run counts from column 0.
      const int64_t start = a0 < 0 ? 0 : a0;
      w.put(t.mode[fax::kHorizontal]);
      put_run(w, t, colour, uint32_t(a1 - start));
      put_run(w, t, colour ^ 1, uint32_t(a2 - a1));
      // Two runs are written, so the colour at a0 is unchanged.
      a0 = a2;
    }
  }
}

}  // namespace

// Output is appended to `out`. MH pads every row to a byte. T.4 puts an end-of-line before each
// one-dimensional row. T.6 codes each row against the one above, starting from an all-white row,
// and ends with two end-of-lines.
void fax_encode(std::span<const uint8_t> rows, const FaxStrip& strip, std::vector<uint8_t>& out) {
  const EncodeTables& t = tables();
  BitWriter w{out};
  std::vector<uint32_t> ref{strip.width, strip.width}, cur;
  for (uint32_t y = 0; y < strip.rows; ++y) {
    changes_of(rows.data() + y * strip.stride, strip.width, cur);
    switch (strip.coding) {
      case Fax::mh:
        encode_1d(w, t, cur, strip.width);
        w.align();
        break;
      case Fax::t4:
        w.put(kEol, kEolBits);
        encode_1d(w, t, cur, strip.width);
        break;
      case Fax::t6:
        encode_2d(w, t, ref, cur, strip.width);
        // The swap hands this row over as the reference. changes_of clears the old contents next
        // row.
        ref.swap(cur);
        break;
    }
  }
  if (strip.coding == Fax::t6) {
    w.put(kEol, kEolBits);
    w.put(kEol, kEolBits);
  }
  w.align();
}

}  // namespace image::tiff
