// Our inflate against zlib's on many streams: every level, strategy and
// window size, tiny and large, stored, fixed and dynamic blocks; then
// damaged streams (each byte flipped, truncated at each length), which must
// fail cleanly and agree with zlib on the bytes before the fault.
#include "image/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

TEST(Inflate, DamagedStreamsFailCleanlyAndAgreeWithZlib) {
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
