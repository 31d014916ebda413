// Our inflate against zlib's on many streams: every level, strategy and
// window size, tiny and large, stored, fixed and dynamic blocks; then
// damaged streams (each byte flipped, truncated at each length), which must
// fail cleanly and agree with zlib on the bytes before the fault.
#include "image/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using image::InflateStatus;
using image::zlib_inflate;
using Bytes = std::vector<uint8_t>;

Bytes deflate_with(const Bytes& data, int level, int strategy, int window_bits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, uLong(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZlibResult {
  bool ok;
  Bytes bytes;
};

// zlib in one call with all the output room, as the oracle.
ZlibResult zlib_oracle(const Bytes& stream, size_t capacity) {
  z_stream z{};
  inflateInit2(&z, 15);
  Bytes out(capacity + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(capacity);
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return {rc == Z_STREAM_END, out};
}

// Ours beside zlib: the same verdict, the same bytes up to a fault.
void expect_agrees(const Bytes& stream, size_t capacity) {
  const ZlibResult want = zlib_oracle(stream, capacity);
  Bytes out(capacity);
  size_t written = 0;
  const InflateStatus status = zlib_inflate(stream, out, written);
  ASSERT_EQ(status == InflateStatus::done, want.ok) << int(status);
  ASSERT_LE(written, capacity);
  if (want.ok) {
    ASSERT_EQ(written, want.bytes.size());
  }
  const size_t common = std::min(written, want.bytes.size());
  ASSERT_TRUE(std::equal(out.begin(), out.begin() + common, want.bytes.begin()));
}

// Data of several kinds: noise, runs, short periods, text-like words and
// smooth photo-like bytes, so every code length and distance turns up.
Bytes sample(std::mt19937& rng, size_t size, int kind) {
  Bytes d(size);
  for (size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0:
        d[i] = uint8_t(rng());
        break;
      case 1:
        d[i] = uint8_t((i / (1 + rng() % 300)) & 3);
        break;
      case 2:
        d[i] = i >= 7 && rng() % 50 ? d[i - 1 - (i % 7)] : uint8_t(rng());
        break;
      case 3:
        d[i] = i > 1000 && rng() % 8 ? d[i - 1 - rng() % 1000] : uint8_t('a' + rng() % 26);
        break;
      default:
        d[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.001) + int(rng() % 7));
        break;
    }
  }
  return d;
}

// Both builds of the fast loop, where the processor has BMI2 (the plain
// one is the only one elsewhere), on the damaged and hand-made streams;
// the long random-stream sweep runs once, on the build this machine picks.
class InflateBuilds : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { image::inflate_bmi2 = GetParam(); }
  void TearDown() override { image::inflate_bmi2 = true; }
};
INSTANTIATE_TEST_SUITE_P(Inflate, InflateBuilds, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Bmi2" : "Plain"; });

TEST(Inflate, AgreesWithZlibOnRandomStreams) {
  std::mt19937 rng(17);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const size_t sizes[] = {0, 1, 3, 100, 5000, 70000, 400000};
  for (size_t size : sizes)
    for (int kind = 0; kind < 5; ++kind)
      for (int level = 0; level <= 9; level += (size > 100000 ? 3 : 1))
        for (int strategy : strategies) {
          const int window = 9 + int(rng() % 7);
          const Bytes data = sample(rng, size, kind);
          const Bytes stream = deflate_with(data, level, strategy, window);
          Bytes out(size);
          size_t written = 0;
          ASSERT_EQ(zlib_inflate(stream, out, written), InflateStatus::done)
              << size << " " << kind << " " << level << " " << strategy;
          ASSERT_EQ(written, size);
          ASSERT_EQ(out, data);
          // Too little room: the bytes that fit, and more_output.
          if (size > 0) {
            Bytes small(size - 1);
            EXPECT_EQ(zlib_inflate(stream, small, written), InflateStatus::more_output);
            EXPECT_EQ(written, size - 1);
            EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));
          }
        }
}

TEST_P(InflateBuilds, DamagedStreamsFailCleanlyAndAgreeWithZlib) {
  std::mt19937 rng(5);
  for (int kind = 0; kind < 5; ++kind)
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
      const Bytes data = sample(rng, 600 + rng() % 600, kind);
      for (int level : {0, 1, 6, 9}) {
        const Bytes stream = deflate_with(data, level, strategy, 15);
        for (size_t cut = 0; cut < stream.size(); ++cut)
          expect_agrees(Bytes(stream.begin(), stream.begin() + cut), data.size() + 300);
        for (size_t at = 0; at < stream.size(); ++at) {
          Bytes damaged = stream;
          damaged[at] ^= uint8_t(1u << (rng() % 8));
          expect_agrees(damaged, data.size() + 300);
          damaged[at] = uint8_t(rng());
          expect_agrees(damaged, data.size() + 300);
        }
      }
    }
}

// Bits written least significant first, as deflate packs them, after a
// zlib header.
struct BitWriter {
  Bytes bytes{0x78, 0x9c};
  unsigned used = 8;
  BitWriter& put(unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used == 8) bytes.push_back(0), used = 0;
      bytes.back() |= uint8_t(((value >> i) & 1) << used++);
    }
    return *this;
  }
};

// A dynamic block's header with the given code-length code lengths (in
// the format's order), for `hlit` + 257 and 1 distance codes.
BitWriter dynamic_header(std::initializer_list<unsigned> precode, unsigned hlit = 0) {
  BitWriter w;
  w.put(1, 1).put(2, 2).put(hlit, 5).put(0, 5).put(unsigned(precode.size()) - 4, 4);
  for (unsigned length : precode) w.put(length, 3);
  return w;
}

// Canonical Huffman codes of the given lengths (most significant bit first,
// as the format defines them).
struct Code {
  unsigned bits = 0, length = 0;
};
std::vector<Code> canonical_codes(const std::vector<unsigned>& lengths) {
  unsigned per_length[16] = {}, next[16] = {};
  for (unsigned l : lengths) ++per_length[l];
  per_length[0] = 0;
  for (unsigned l = 1, code = 0; l <= 15; ++l) {
    code = (code + per_length[l - 1]) << 1;
    next[l] = code;
  }
  std::vector<Code> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = {next[lengths[i]]++, lengths[i]};
  return codes;
}

// One Huffman block written symbol by symbol, and the bytes it must inflate
// to, so any length, distance and code length can be placed exactly.
struct BlockWriter {
  BitWriter w;
  std::vector<Code> litlen, dist;
  Bytes expected;

  void code(const Code& c) {
    EXPECT_NE(c.length, 0u);
    for (unsigned i = c.length; i-- > 0;) w.put((c.bits >> i) & 1, 1);
  }
  void literal(uint8_t byte) {
    code(litlen[byte]);
    expected.push_back(byte);
  }
  // A match by its length and distance symbols and the values of their
  // extra bits.
  void match(unsigned length_symbol, unsigned length_extra, unsigned dist_symbol,
             unsigned dist_extra) {
    static constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,   10,  11,  13,
                                                 15, 17, 19, 23, 27, 31, 35,  43,  51,  59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint8_t length_bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    const unsigned ls = length_symbol - 257;
    const unsigned dist_bits = dist_symbol < 4 ? 0 : dist_symbol / 2 - 1;
    const unsigned dist_base =
        dist_symbol < 4 ? dist_symbol + 1 : ((2 + dist_symbol % 2) << dist_bits) + 1;
    const unsigned length = length_base[ls] + length_extra;
    const unsigned distance = dist_base + dist_extra;
    ASSERT_LE(distance, expected.size());
    code(litlen[length_symbol]);
    w.put(length_extra, length_bits[ls]);
    code(dist[dist_symbol]);
    w.put(dist_extra, dist_bits);
    for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  }
  // The end of the block and the Adler-32 trailer.
  Bytes finish() {
    code(litlen[256]);
    Bytes stream = w.bytes;
    uint32_t a = 1, b = 0;
    for (uint8_t byte : expected) a = (a + byte) % 65521, b = (b + a) % 65521;
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(uint8_t((b << 16 | a) >> shift));
    return stream;
  }
};

// A fixed block (block type 1) with the format's own code lengths.
BlockWriter fixed_block() {
  BlockWriter b;
  b.w.put(1, 1).put(1, 2);
  std::vector<unsigned> lengths(288, 8);
  std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
  std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
  b.litlen = canonical_codes(lengths);
  b.dist = canonical_codes(std::vector<unsigned>(30, 5));
  return b;
}

// A dynamic block whose codes run from 1 to 15 bits, the longest ones on
// the symbols with the most extra bits (length 284, 5 bits: 20 bits in all;
// distance 29, 13 bits: 28), so the sub-tables and the widest reads of the
// bit buffer are all used.
BlockWriter deep_dynamic_block() {
  std::vector<unsigned> litlen(286, 0), dist(30, 0);
  for (unsigned i = 0; i < 10; ++i) litlen[i] = i + 1;  // literals 0-9: 1 to 10 bits
  litlen[256] = 11;
  litlen[257] = 12;
  litlen[265] = 13;
  litlen[285] = 14;
  litlen[284] = 15;
  litlen[255] = 15;
  const unsigned dist_order[16] = {0, 3, 4, 10, 1, 2, 5, 6, 7, 8, 9, 11, 20, 28, 29, 27};
  for (unsigned i = 0; i < 16; ++i) dist[dist_order[i]] = std::min(i + 1, 15u);
  BlockWriter b;
  b.w.put(1, 1).put(2, 2).put(286 - 257, 5).put(30 - 1, 5).put(19 - 4, 4);
  // Code-length code: lengths 0-15 with 4 bits each (code = the length).
  const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (unsigned symbol : order) b.w.put(symbol < 16 ? 4 : 0, 3);
  for (unsigned l : litlen) b.w.put(l >> 3 & 1, 1).put(l >> 2 & 1, 1).put(l >> 1 & 1, 1).put(l & 1, 1);
  for (unsigned l : dist) b.w.put(l >> 3 & 1, 1).put(l >> 2 & 1, 1).put(l >> 1 & 1, 1).put(l & 1, 1);
  b.litlen = canonical_codes(litlen);
  b.dist = canonical_codes(dist);
  return b;
}

// Ours and zlib on a hand-made stream: the expected bytes with exact room,
// more_output with one byte less, and clean agreement when cut.
void expect_inflates_to(const Bytes& stream, const Bytes& expected, const char* what) {
  Bytes out(expected.size());
  size_t written = 0;
  ASSERT_EQ(zlib_inflate(stream, out, written), InflateStatus::done) << what;
  ASSERT_EQ(written, expected.size()) << what;
  ASSERT_TRUE(out == expected) << what;
  ASSERT_TRUE(zlib_oracle(stream, expected.size()).ok) << what;
  Bytes short_out(expected.size() - 1);
  EXPECT_EQ(zlib_inflate(stream, short_out, written), InflateStatus::more_output) << what;
  EXPECT_TRUE(std::equal(short_out.begin(), short_out.end(), expected.begin())) << what;
  for (size_t cut = 0; cut < stream.size(); cut += 1 + stream.size() / 61)
    expect_agrees(Bytes(stream.begin(), stream.begin() + cut), expected.size());
}

// Every length (3-258, through each length symbol and extra value) at the
// shortest and longest distances, and every distance symbol at both ends
// of its extra bits, in a fixed block.
TEST_P(InflateBuilds, EveryLengthAndDistanceExtreme) {
  std::mt19937 rng(3);
  BlockWriter b = fixed_block();
  for (unsigned i = 0; i < 32768; ++i) b.literal(uint8_t(rng()));
  static constexpr uint8_t length_bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  for (unsigned symbol = 257; symbol <= 285; ++symbol)
    for (unsigned extra = 0; extra < (1u << length_bits[symbol - 257]); ++extra) {
      if (symbol == 284 && extra == 31) continue;  // 258 is spelled 285
      b.match(symbol, extra, 0, 0);                // distance 1
      b.match(symbol, extra, 29, 8191);            // distance 32768
      b.literal(uint8_t(rng()));
    }
  for (unsigned symbol = 0; symbol < 30; ++symbol) {
    const unsigned bits = symbol < 4 ? 0 : symbol / 2 - 1;
    b.match(257, 0, symbol, 0);
    b.match(285, 0, symbol, (1u << bits) - 1);
    b.match(265, 1, symbol, bits ? 1 : 0);
  }
  expect_inflates_to(b.finish(), b.expected, "fixed");
}

// Codes of every length up to 15 bits in both tables, in a random mix of
// literals and matches long enough for the fast loop, and near its end for
// the careful one.
TEST_P(InflateBuilds, DynamicCodesUpToFifteenBits) {
  std::mt19937 rng(9);
  BlockWriter b = deep_dynamic_block();
  const uint8_t literals[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
  for (unsigned i = 0; i < 33000; ++i) b.literal(literals[rng() % 11]);
  const unsigned length_symbols[4] = {257, 265, 284, 285};
  const unsigned length_bits[4] = {0, 1, 5, 0};
  const unsigned dist_symbols[16] = {0, 3, 4, 10, 1, 2, 5, 6, 7, 8, 9, 11, 20, 28, 29, 27};
  for (unsigned i = 0; i < 20000; ++i) {
    if (rng() % 3) {
      b.literal(literals[rng() % 11]);
      continue;
    }
    const unsigned l = rng() % 4, d = dist_symbols[rng() % 16];
    const unsigned dist_bits = d < 4 ? 0 : d / 2 - 1;
    unsigned length_extra = rng() % (1u << length_bits[l]);
    if (length_symbols[l] == 284 && length_extra == 31) length_extra = 30;
    b.match(length_symbols[l], length_extra, d, rng() % (1u << dist_bits));
  }
  expect_inflates_to(b.finish(), b.expected, "dynamic");
}

// Hand-made streams for the checks a compressor never trips.
TEST(Inflate, RefusesMalformedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    InflateStatus status;
  };
  // Code-length symbols 16 and 0 of one bit each: "0" is length 0, "1" repeats.
  const Bytes repeat_first = dynamic_header({1, 0, 0, 1}).put(1, 1).put(0, 16).bytes;
  // Symbols 18 and 1: 257 zero lengths (no end-of-block code), then a 1.
  BitWriter no_end = dynamic_header({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1);
  no_end.put(1, 1).put(127, 7).put(1, 1).put(108, 7).put(0, 1).put(0, 1).put(0, 16);
  const Case cases[] = {
      {"empty", {}, InflateStatus::truncated},
      {"not deflate", {0x79, 0x18, 0x03, 0x00}, InflateStatus::header},
      {"window above 32 KB", {0x88, 0x1c, 0x03, 0x00}, InflateStatus::header},
      {"bad header check", {0x78, 0x9d, 0x03, 0x00}, InflateStatus::header},
      {"preset dictionary", {0x78, 0x20, 0, 0, 0, 1, 0x03, 0x00}, InflateStatus::header},
      {"block type 3", {0x78, 0x9c, 0x07}, InflateStatus::block_type},
      {"stored length mismatch",
       {0x78, 0x9c, 0x01, 0x05, 0x00, 0xfa, 0xfe},
       InflateStatus::stored_length},
      {"stored block cut short",
       {0x78, 0x9c, 0x01, 0x05, 0x00, 0xfa, 0xff, 'a', 'b'},
       InflateStatus::truncated},
      // Fixed block: a match of length 3, distance 1, before any output.
      {"distance before the start", {0x78, 0x9c, 0x03, 0x02, 0x00}, InflateStatus::distance},
      // Fixed block: literal/length symbol 286.
      {"length symbol 286", {0x78, 0x9c, 0x1b, 0x03}, InflateStatus::bad_code},
      {"too many lengths", {0x78, 0x9c, 0xfd, 0xff, 0xff, 0xff, 0xff}, InflateStatus::code_set},
      {"over-subscribed code lengths", dynamic_header({1, 1, 1, 1, 1}).put(0, 16).bytes,
       InflateStatus::code_set},
      {"incomplete code lengths", dynamic_header({1, 0, 0, 0}).put(0, 16).bytes,
       InflateStatus::code_set},
      {"repeat with nothing before", repeat_first, InflateStatus::code_set},
      {"no end-of-block code", no_end.bytes, InflateStatus::code_set},
      {"bad checksum", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02}, InflateStatus::checksum},
      {"checksum cut short", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00}, InflateStatus::truncated},
  };
  for (const Case& c : cases) {
    Bytes out(64);
    size_t written = 99;
    EXPECT_EQ(zlib_inflate(c.stream, out, written), c.status) << c.what;
    EXPECT_LE(written, 2u) << c.what;  // a cut stored block keeps what came
    EXPECT_FALSE(zlib_oracle(c.stream, 64).ok) << c.what;
  }
  // The empty stream (a fixed block holding only its end) is fine.
  Bytes out(1);
  size_t written = 99;
  EXPECT_EQ(zlib_inflate(Bytes{0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, out, written),
            InflateStatus::done);
  EXPECT_EQ(written, 0u);
}

}  // namespace
