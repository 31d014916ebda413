// Inflate in the manner of the fast decoders. The bit buffer holds up to 63
// bits, refilled 8 bytes at a time while at least kInputMargin bytes of input
// remain; a code with its extra bits needs at most 20 bits for a length and
// 28 for a distance, so one refill covers a whole match. While kOutputMargin
// bytes of output remain, matches are copied 8 or 16 bytes at a time and may
// write a little past their end. Near either end a careful loop takes over,
// checking every bit and byte.
//
// Table entries (32 bits):
//   bits 0-5   bits the entry consumes: its code and the extra bits after it
//              (for a sub-table link: the main table's bits)
//   bit  6     end of block
//   bit  7     invalid code
//   bits 8-11  bits of the code alone, where the extra bits start (for a
//              sub-table link: the sub-table's index bits)
//   bit  12    literal; bit 13 literal pair; bit 14 sub-table link
//   bits 16-31 literal byte, length or distance base, code-length symbol, or
//              sub-table start
// Where a length or distance code and all its extra bits fit in the main
// table, the table holds one entry per value of the extra bits with the
// whole length or distance, so the common matches need no extra-bit work.
// A literal/length main-table entry may hold two literals whose codes fit in
// its bits together (kLiteralPair): the bytes in bits 16-23 and 24-31, both
// codes' bits in bits 0-5, the first code's bits in bits 8-11.
#include "image/inflate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace image {
namespace {

constexpr uint32_t kEnd = 0x40, kInvalid = 0x80, kLiteral = 0x1000, kLiteralPair = 0x2000,
                   kLink = 0x4000;

constexpr unsigned kLitLenBits = 11, kDistBits = 8, kPrecodeBits = 7;
// The largest tables a valid code set can need with these main-table bits
// (counted as zlib's `enough` counts them).
constexpr size_t kLitLenEnough = 2342, kDistEnough = 402;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr size_t kInputMargin = 32;             // two 8-byte refills and their loads
constexpr size_t kOutputMargin = 2 * 258 + 32;  // a few literals, a match and its overrun

enum class Kind { precode, litlen, dist };

// What a symbol decodes to: its value, flags and extra bits (0 for all but
// lengths and distances).
struct Symbol {
  uint32_t value_flags;
  unsigned extra;
};
Symbol symbol_of(Kind kind, unsigned sym) {
  if (kind == Kind::precode) return {sym << 16, 0};
  if (kind == Kind::dist) {
    if (sym < 30) return {uint32_t(kDistBase[sym]) << 16, kDistExtra[sym]};
    return {kInvalid, 0};
  }
  if (sym < 256) return {sym << 16 | kLiteral, 0};
  if (sym == 256) return {kEnd, 0};
  if (sym < 286) return {uint32_t(kLengthBase[sym - 257]) << 16, kLengthExtra[sym - 257]};
  return {kInvalid, 0};
}

// The entry of a code of `code_bits` bits (beyond any main-table bits
// already taken) followed by the symbol's extra bits.
inline uint32_t entry_of(Symbol s, unsigned code_bits) {
  return s.value_flags | code_bits << 8 | (code_bits + s.extra);
}

// The value the entry decodes to: its base plus the extra bits, taken from
// the bits as they were before the entry consumed them.
inline unsigned value_of(uint32_t entry, uint64_t bits_before) {
  const unsigned total = entry & 63, code_bits = (entry >> 8) & 15;
  return (entry >> 16) + unsigned((bits_before & ((uint64_t(1) << total) - 1)) >> code_bits);
}

unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned r = 0;
  for (unsigned i = 0; i < length; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// Fills the main-table slots of a code of `length` <= root bits whose
// reversed bits are `rev`: with the extra bits folded in when they fit.
void fill_main(uint32_t* table, unsigned root, unsigned rev, unsigned length, Symbol s) {
  const size_t main_size = size_t(1) << root;
  if (s.extra && length + s.extra <= root) {
    const unsigned total = length + s.extra;
    for (unsigned x = 0; x < (1u << s.extra); ++x) {
      const uint32_t entry = ((s.value_flags >> 16) + x) << 16 | (s.value_flags & 0xFFFF) |
                             total << 8 | total;
      for (size_t i = rev | x << length; i < main_size; i += size_t(1) << total) table[i] = entry;
    }
    return;
  }
  const uint32_t entry = entry_of(s, length);
  for (size_t i = rev; i < main_size; i += size_t(1) << length) table[i] = entry;
}

// Builds the decoding table of a canonical code: false when the set is
// over-subscribed or incomplete. The one incomplete set allowed, as zlib
// allows it, is a single code of one bit for literal/lengths or distances
// (and no code at all for distances); the missing codes decode as invalid.
bool build_table(uint32_t* table, size_t capacity, const uint8_t* lengths, unsigned count,
                 unsigned root, Kind kind) {
  unsigned per_length[16] = {};
  for (unsigned i = 0; i < count; ++i) ++per_length[lengths[i]];
  per_length[0] = 0;
  unsigned max_length = 0;
  for (unsigned l = 1; l <= 15; ++l)
    if (per_length[l]) max_length = l;
  int left = 1;
  for (unsigned l = 1; l <= 15; ++l) {
    left = left * 2 - int(per_length[l]);
    if (left < 0) return false;
  }
  const size_t main_size = size_t(1) << root;
  if (left > 0) {
    const bool allowed =
        kind != Kind::precode && (max_length == 1 || (max_length == 0 && kind == Kind::dist));
    if (!allowed) return false;
    std::fill(table, table + main_size, kInvalid);
    if (max_length == 0) return true;
  }
  // Symbols in canonical order: by length, then by value.
  unsigned offsets[17] = {};
  for (unsigned l = 1; l <= 15; ++l) offsets[l + 1] = offsets[l] + per_length[l];
  uint16_t sorted[288];
  for (unsigned i = 0; i < count; ++i)
    if (lengths[i]) sorted[offsets[lengths[i]]++] = uint16_t(i);
  unsigned next_code[16] = {};
  for (unsigned l = 1, code = 0; l <= 15; ++l) {
    next_code[l] = code;
    code = (code + per_length[l]) << 1;
  }
  unsigned remaining[16];
  std::copy(per_length, per_length + 16, remaining);
  const unsigned total = offsets[15 + 1];
  size_t used = main_size;
  unsigned current_low = ~0u, sub_bits = 0;
  size_t sub_start = 0;
  const unsigned root_mask = (1u << root) - 1;
  for (unsigned k = 0; k < total; ++k) {
    const unsigned sym = sorted[k], length = lengths[sym];
    const unsigned rev = reverse_bits(next_code[length]++, length);
    const Symbol symbol = symbol_of(kind, sym);
    if (length <= root) {
      fill_main(table, root, rev, length, symbol);
    } else {
      const unsigned low = rev & root_mask;
      if (low != current_low) {
        // A new sub-table, as wide as the codes it holds need.
        unsigned bits = length - root;
        int room = 1 << bits;
        while (bits + root < max_length) {
          room -= int(remaining[bits + root]);
          if (room <= 0) break;
          ++bits;
          room <<= 1;
        }
        if (used + (size_t(1) << bits) > capacity) return false;
        current_low = low;
        sub_bits = bits;
        sub_start = used;
        used += size_t(1) << bits;
        if (left > 0) std::fill(table + sub_start, table + used, kInvalid);
        table[low] = uint32_t(sub_start) << 16 | kLink | sub_bits << 8 | root;
      }
      const unsigned step = length - root;
      const uint32_t entry = entry_of(symbol, step);
      for (size_t i = rev >> root; i < (size_t(1) << sub_bits); i += size_t(1) << step)
        table[sub_start + i] = entry;
    }
    --remaining[length];
  }
  return true;
}

// Pairs up literals in the main literal/length table: short literal codes,
// common in photo-like data, then take one lookup for two bytes. Each pair
// of literal codes that fits the table's bits together is written to the
// slots it owns, so the work follows the slots paired (no slot is read, and
// no unpredictable test is made per slot). `lengths` are the code lengths
// the table was built from.
void pair_literals(uint32_t* table, const uint8_t* lengths, unsigned count) {
  struct Literal {
    uint16_t reversed;
    uint8_t length, byte;
  };
  // Canonical codes, as build_table assigns them; the literals of short
  // codes kept by length, shortest first.
  unsigned per_length[16] = {}, next_code[16] = {};
  for (unsigned i = 0; i < count; ++i) ++per_length[lengths[i]];
  per_length[0] = 0;
  unsigned short_ones[kLitLenBits] = {}, start[kLitLenBits + 1] = {};
  for (unsigned l = 1, code = 0; l <= 15; ++l) {
    next_code[l] = code;
    code = (code + per_length[l]) << 1;
  }
  Literal by_length[256];
  unsigned code_of[256], n = 0;
  for (unsigned sym = 0; sym < std::min(count, 256u); ++sym) {
    const unsigned l = lengths[sym];
    if (l) code_of[sym] = next_code[l]++;
    if (l && l < kLitLenBits) ++short_ones[l];
  }
  for (unsigned l = 1; l < kLitLenBits; ++l) start[l + 1] = start[l] + short_ones[l];
  for (unsigned sym = 0; sym < std::min(count, 256u); ++sym) {
    const unsigned l = lengths[sym];
    if (l && l < kLitLenBits)
      by_length[start[l]++] = {uint16_t(reverse_bits(code_of[sym], l)), uint8_t(l), uint8_t(sym)};
    n += l && l < kLitLenBits;
  }
  for (unsigned f = 0; f < n; ++f) {
    const Literal first = by_length[f];
    for (unsigned s = 0; s < n && first.length + by_length[s].length <= kLitLenBits; ++s) {
      const Literal second = by_length[s];
      const unsigned both = first.length + second.length;
      const uint32_t entry = uint32_t(first.byte) << 16 | uint32_t(second.byte) << 24 | kLiteral |
                             kLiteralPair | uint32_t(first.length) << 8 | both;
      for (size_t i = first.reversed | unsigned(second.reversed) << first.length;
           i < (size_t(1) << kLitLenBits); i += size_t(1) << both)
        table[i] = entry;
    }
  }
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian machines only (checked below)
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the bit buffer loads little-endian words");

struct Decoder {
  const uint8_t* in;
  const uint8_t* in_end;
  uint8_t* out_begin;
  uint8_t* out;
  uint8_t* out_end;
  uint64_t bits = 0;
  unsigned count = 0;  // valid bits in `bits`

  uint32_t litlen[kLitLenEnough];
  uint32_t dist[kDistEnough];
  uint32_t precode[1u << kPrecodeBits];

  // Careful refill: whole bytes while there is input; false if `need` bits
  // cannot be had.
  bool ensure(unsigned need) {
    if (count >= need) return true;
    if (in_end - in >= 8) {  // one word while it lies inside the input
      bits |= load64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
      return true;
    }
    while (count <= 56 && in < in_end) {
      bits |= uint64_t(*in++) << count;
      count += 8;
    }
    return count >= need;
  }
  uint32_t take(unsigned n) {
    const uint32_t v = uint32_t(bits & ((uint64_t(1) << n) - 1));
    bits >>= n;
    count -= n;
    return v;
  }

  // Decodes one symbol carefully, its code and extra bits consumed (`before`
  // keeps the bits as they were, for value_of): false when the input ends
  // first.
  bool decode(const uint32_t* table, unsigned root, uint32_t& entry, uint64_t& before) {
    ensure(56);
    uint32_t e = table[bits & ((1u << root) - 1)];
    if (e & kLink) {
      if (count < root) return false;
      const unsigned sub = (e >> 8) & 15;
      const uint32_t linked = table[(e >> 16) + ((bits >> root) & ((1u << sub) - 1))];
      if (count < root + (linked & 63)) return false;
      take(root);
      e = linked;
    }
    if (e & kInvalid) {
      entry = e;
      return true;
    }
    const unsigned first_bits = (e >> 8) & 15;
    if (count < (e & 63) && (e & kLiteralPair) && count >= first_bits)
      e = (e & 0x00FF0000) | kLiteral | first_bits << 8 | first_bits;  // only the first is here
    if (count < (e & 63)) return false;
    before = bits;
    take(e & 63);
    entry = e;
    return true;
  }

  InflateStatus dynamic_tables();
  InflateStatus fixed_tables();
  InflateStatus stored_block();
  InflateStatus huffman_block();
  InflateStatus huffman_block_inline();
  InflateStatus careful_huffman();
};

InflateStatus Decoder::fixed_tables() {
  uint8_t lengths[288 + 32];
  std::fill(lengths, lengths + 144, 8);
  std::fill(lengths + 144, lengths + 256, 9);
  std::fill(lengths + 256, lengths + 280, 7);
  std::fill(lengths + 280, lengths + 288, 8);
  std::fill(lengths + 288, lengths + 320, 5);
  if (!build_table(litlen, kLitLenEnough, lengths, 288, kLitLenBits, Kind::litlen) ||
      !build_table(dist, kDistEnough, lengths + 288, 32, kDistBits, Kind::dist))
    return InflateStatus::code_set;
  pair_literals(litlen, lengths, 288);
  return InflateStatus::done;
}

InflateStatus Decoder::dynamic_tables() {
  if (!ensure(14)) return InflateStatus::truncated;
  const unsigned nlen = take(5) + 257, ndist = take(5) + 1, ncode = take(4) + 4;
  if (nlen > 286 || ndist > 30) return InflateStatus::code_set;
  uint8_t code_lengths[19] = {};
  for (unsigned i = 0; i < ncode; ++i) {
    if (!ensure(3)) return InflateStatus::truncated;
    code_lengths[kPrecodeOrder[i]] = uint8_t(take(3));
  }
  if (!build_table(precode, 1u << kPrecodeBits, code_lengths, 19, kPrecodeBits, Kind::precode))
    return InflateStatus::code_set;
  uint8_t lengths[286 + 30];
  const unsigned total = nlen + ndist;
  for (unsigned i = 0; i < total;) {
    uint32_t e;
    uint64_t before;
    if (!decode(precode, kPrecodeBits, e, before)) return InflateStatus::truncated;
    const unsigned sym = e >> 16;
    if (sym < 16) {
      lengths[i++] = uint8_t(sym);
      continue;
    }
    unsigned repeat;
    uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return InflateStatus::code_set;
      if (!ensure(2)) return InflateStatus::truncated;
      value = lengths[i - 1];
      repeat = 3 + take(2);
    } else if (sym == 17) {
      if (!ensure(3)) return InflateStatus::truncated;
      repeat = 3 + take(3);
    } else {
      if (!ensure(7)) return InflateStatus::truncated;
      repeat = 11 + take(7);
    }
    if (repeat > total - i) return InflateStatus::code_set;
    std::fill(lengths + i, lengths + i + repeat, value);
    i += repeat;
  }
  if (lengths[256] == 0) return InflateStatus::code_set;
  if (!build_table(litlen, kLitLenEnough, lengths, nlen, kLitLenBits, Kind::litlen) ||
      !build_table(dist, kDistEnough, lengths + nlen, ndist, kDistBits, Kind::dist))
    return InflateStatus::code_set;
  pair_literals(litlen, lengths, nlen);
  return InflateStatus::done;
}

InflateStatus Decoder::stored_block() {
  // Back to the byte boundary: the whole bytes still in the bit buffer are
  // the next bytes of input.
  take(count & 7);
  in -= count / 8;
  bits = 0;
  count = 0;
  if (in_end - in < 4) {
    in = in_end;
    return InflateStatus::truncated;
  }
  const unsigned length = unsigned(in[0]) | unsigned(in[1]) << 8;
  const unsigned complement = unsigned(in[2]) | unsigned(in[3]) << 8;
  in += 4;
  if (length != (~complement & 0xFFFF)) return InflateStatus::stored_length;
  const size_t have = size_t(in_end - in), room = size_t(out_end - out);
  const size_t n = std::min({size_t(length), have, room});
  if (n) std::memcpy(out, in, n);
  out += n;
  in += n;
  if (n < length) return n == room ? InflateStatus::more_output : InflateStatus::truncated;
  return InflateStatus::done;
}

inline void copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }
inline void copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// Copies a match of `length` bytes from `distance` back, where the output
// has room for kOutputMargin bytes beyond it. A short match (most are) takes
// one 8-byte word: a narrower load than 16 bytes reaches less far into the
// bytes just stored, which the processor cannot yet forward to it whole.
inline void copy_match_fast(uint8_t* out, unsigned distance, unsigned length) {
  const uint8_t* src = out - distance;
  uint8_t* const end = out + length;
  if (distance >= 8) {
    copy8(out, src);
    if (length <= 8) return;
    out += 8;
    src += 8;
    if (distance >= 16) {
      do {
        copy16(out, src);
        out += 16;
        src += 16;
      } while (out < end);
    } else {
      do {
        copy8(out, src);
        out += 8;
        src += 8;
      } while (out < end);
    }
  } else if (distance == 1) {
    const uint64_t v = uint64_t(src[0]) * 0x0101010101010101ull;
    do {
      std::memcpy(out, &v, 8);
      out += 8;
    } while (out < end);
  } else {
    // A short period: lay down the smallest multiple of the period that is
    // at least 8 bytes one byte at a time; from there each word repeats the
    // word that many bytes back, which is already written.
    const unsigned period = distance * ((8 + distance - 1) / distance);
    for (unsigned i = 0; i < period; ++i) out[i] = src[i];
    out += period;
    while (out < end) {
      std::memcpy(out, out - period, 8);
      out += 8;
    }
  }
}

// The fast loop's body, compiled twice below: for any x86-64 and for
// processors with BMI2, whose shifts by a register and bit-field masks
// take one instruction each (the loop is made of them).
[[gnu::always_inline]] inline InflateStatus huffman_block_body(Decoder& z) {
  return z.huffman_block_inline();
}
InflateStatus huffman_block_plain(Decoder& z) { return huffman_block_body(z); }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("bmi2")]] InflateStatus huffman_block_bmi2(Decoder& z) {
  return huffman_block_body(z);
}
#endif

InflateStatus Decoder::huffman_block() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Initialised here, so a call from a static constructor is safe too.
  static const bool bmi2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") != 0;
  }();
  if (bmi2 && inflate_bmi2) return huffman_block_bmi2(*this);
#endif
  return huffman_block_plain(*this);
}

[[gnu::always_inline]] inline InflateStatus Decoder::huffman_block_inline() {
  const uint64_t litlen_mask = (1u << kLitLenBits) - 1, dist_mask = (1u << kDistBits) - 1;
  // The fast loop, its state in locals: stores through the output pointer
  // could otherwise alias the members and keep them in memory.
  {
    const uint8_t* in = this->in;
    uint8_t* out = this->out;
    uint64_t bits = this->bits;
    unsigned count = this->count;
    const uint8_t* const in_end = this->in_end;
    uint8_t* const out_end = this->out_end;
    const uint8_t* const out_begin = this->out_begin;
    const uint32_t* const lt = litlen;
    const uint32_t* const dt = dist;
    auto sync = [&](InflateStatus status) {
      this->in = in, this->out = out, this->bits = bits, this->count = count;
      return status;
    };
    // Consumes an entry's bits. The shift count is masked as the machine's
    // shift masks it, so the mask costs nothing.
    auto consume = [&](uint32_t e) {
      bits >>= e & 63;
      count -= e & 63;
    };
    // One literal, or two from an entry that holds a pair, in one store.
    auto put_literals = [&](uint32_t e) {
      const uint16_t both = uint16_t(e >> 16);
      std::memcpy(out, &both, 2);
      out += 1 + ((e >> 13) & 1);
    };
    // Refill to 56..63 bits from one unaligned word.
    auto refill = [&]() {
      bits |= load64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
    };
    // Each turn starts with at least 56 bits and the entry of the next
    // code looked up (not yet consumed): after a match the lookup goes
    // ahead of the copy, so the two overlap.
    if (size_t(in_end - in) < kInputMargin) return careful_huffman();
    refill();
    uint32_t e = lt[bits & litlen_mask];
    while (size_t(in_end - in) >= kInputMargin && size_t(out_end - out) >= kOutputMargin) {
      // Up to three literal codes of the main table (at most 11 bits each)
      // before a refill: literals, the common case of photo data, go on
      // without one.
      if (e & kLiteral) {
        consume(e);
        put_literals(e);
        e = lt[bits & litlen_mask];
        if (e & kLiteral) {
          consume(e);
          put_literals(e);
          e = lt[bits & litlen_mask];
          if (e & kLiteral) {
            consume(e);
            put_literals(e);
            refill();
            e = lt[bits & litlen_mask];
            continue;
          }
        }
        refill();  // the low bits stay as they were: `e` is still their entry
      }
      if (e & kLink) [[unlikely]] {
        bits >>= kLitLenBits;
        count -= kLitLenBits;
        e = lt[(e >> 16) + (bits & ((1u << ((e >> 8) & 15)) - 1))];
        if (e & kLiteral) {  // a long literal code
          consume(e);
          put_literals(e);
          refill();
          e = lt[bits & litlen_mask];
          continue;
        }
      }
      if (e & (kEnd | kInvalid)) [[unlikely]] {
        consume(e);
        if (e & kInvalid) return sync(InflateStatus::bad_code);
        return sync(InflateStatus::done);
      }
      uint64_t before = bits;
      consume(e);
      const unsigned length = value_of(e, before);
      uint32_t d = dt[bits & dist_mask];
      if (d & kLink) [[unlikely]] {
        bits >>= kDistBits;
        count -= kDistBits;
        d = dt[(d >> 16) + (bits & ((1u << ((d >> 8) & 15)) - 1))];
      }
      if (d & kInvalid) [[unlikely]]
        return sync(InflateStatus::bad_code);
      before = bits;
      consume(d);
      const unsigned distance = value_of(d, before);
      if (distance > size_t(out - out_begin)) [[unlikely]]
        return sync(InflateStatus::distance);
      refill();
      e = lt[bits & litlen_mask];
      copy_match_fast(out, distance, length);
      out += length;
    }
    sync(InflateStatus::done);
  }
  return careful_huffman();
}

// The careful loop, near the end of the input or the output.
InflateStatus Decoder::careful_huffman() {
  for (;;) {
    uint32_t e;
    uint64_t before;
    if (!decode(litlen, kLitLenBits, e, before)) return InflateStatus::truncated;
    if (e & kInvalid) return InflateStatus::bad_code;
    if (e & kEnd) return InflateStatus::done;
    if (e & kLiteral) {
      if (out == out_end) return InflateStatus::more_output;
      *out++ = uint8_t(e >> 16);
      if (e & kLiteralPair) {
        if (out == out_end) return InflateStatus::more_output;
        *out++ = uint8_t(e >> 24);
      }
      continue;
    }
    const unsigned length = value_of(e, before);
    uint32_t d;
    if (!decode(dist, kDistBits, d, before)) return InflateStatus::truncated;
    if (d & kInvalid) return InflateStatus::bad_code;
    const unsigned distance = value_of(d, before);
    if (distance > size_t(out - out_begin)) return InflateStatus::distance;
    const size_t n = std::min(size_t(length), size_t(out_end - out));
    const uint8_t* src = out - distance;
    for (size_t i = 0; i < n; ++i) out[i] = src[i];
    out += n;
    if (n < length) return InflateStatus::more_output;
  }
}

constexpr uint32_t kAdlerBase = 65521;

// Adler-32, 16 bytes a step where SSE2 is there: a sum of the bytes, and of
// the bytes weighted 16..1 plus 16 times the running sum at each step.
uint32_t adler32_of(const uint8_t* p, size_t n) {
  uint64_t a = 1, b = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  auto sum_lanes = [](__m128i v) {
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  };
  while (n >= 16) {
    // 347 steps keep every 32-bit lane below overflow.
    const size_t steps = std::min<size_t>(n / 16, 347);
    __m128i sums = zero, sums_before = zero, weighted = zero;
    for (size_t k = 0; k < steps; ++k, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      sums_before = _mm_add_epi32(sums_before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights_low));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights_high));
    }
    b += a * 16 * steps + 16 * sum_lanes(sums_before) + sum_lanes(weighted);
    a += sum_lanes(sums);
    a %= kAdlerBase;
    b %= kAdlerBase;
    n -= steps * 16;
  }
#endif
  while (n > 0) {
    const size_t run = std::min<size_t>(n, 5552);
    for (size_t i = 0; i < run; ++i) {
      a += *p++;
      b += a;
    }
    a %= kAdlerBase;
    b %= kAdlerBase;
    n -= run;
  }
  return uint32_t(b << 16 | a);
}

}  // namespace

bool inflate_bmi2 = true;

InflateStatus zlib_inflate(std::span<const uint8_t> input, std::span<uint8_t> output,
                           size_t& written) {
  written = 0;
  if (input.size() < 2) return InflateStatus::truncated;
  const unsigned cmf = input[0], flg = input[1];
  if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20))
    return InflateStatus::header;

  auto decoder = std::make_unique_for_overwrite<Decoder>();
  Decoder& z = *decoder;
  z.in = input.data() + 2;
  z.in_end = input.data() + input.size();
  z.out_begin = z.out = output.data();
  z.out_end = output.data() + output.size();
  z.bits = 0;
  z.count = 0;

  InflateStatus status = InflateStatus::done;
  for (bool last = false; !last;) {
    if (!z.ensure(3)) {
      status = InflateStatus::truncated;
      break;
    }
    last = z.take(1);
    const unsigned type = z.take(2);
    if (type == 0) {
      status = z.stored_block();
    } else if (type == 3) {
      status = InflateStatus::block_type;
    } else {
      status = type == 1 ? z.fixed_tables() : z.dynamic_tables();
      if (status == InflateStatus::done) status = z.huffman_block();
    }
    if (status != InflateStatus::done) break;
  }
  written = size_t(z.out - output.data());
  if (status != InflateStatus::done) return status;

  // The Adler-32 trailer, big-endian, after the last block's byte.
  z.take(z.count & 7);
  z.in -= z.count / 8;
  if (z.in_end - z.in < 4) return InflateStatus::truncated;
  const uint32_t expected =
      uint32_t(z.in[0]) << 24 | uint32_t(z.in[1]) << 16 | uint32_t(z.in[2]) << 8 | z.in[3];
  return adler32_of(output.data(), written) == expected ? InflateStatus::done
                                                        : InflateStatus::checksum;
}

}  // namespace image
