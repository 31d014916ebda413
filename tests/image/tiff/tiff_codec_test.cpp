// The strip codecs on their own: LZW (table-full clears, the code defined
// by its own use, the old bit order, output bounded by the strip), PackBits
// and the fax codings on rows with runs longer than every make-up code;
// and the one-pass store of differenced RGB rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/tiff/tiff_codecs.h"
#include "image/tiff/tiff_pixels.h"
#include "orxutil/image.h"

namespace {

using image::tiff::Decode;

std::vector<uint8_t> sample_bytes(size_t n, uint32_t seed, int alphabet) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i % 97 < 40 ? (i / 31) & 0xFF : rng() % alphabet);
  return v;
}

TEST(TiffCodec, LzwRoundTrips) {
  const struct {
    size_t size;
    int alphabet;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {7, 256}, {5000, 2}, {70000, 256}, {200000, 7}, {300000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes of " + std::to_string(c.alphabet));
    const auto in = sample_bytes(c.size, uint32_t(c.size), c.alphabet);
    std::vector<uint8_t> code;
    image::tiff::lzw_encode(in, code);
    std::vector<uint8_t> out(in.size());
    EXPECT_EQ(image::tiff::lzw_decode(code, out), Decode::ok);
    EXPECT_EQ(out, in);
  }
}

// Codes packed with a chosen bit order.
std::vector<uint8_t> pack(const std::vector<std::pair<uint32_t, int>>& codes, bool msb_first) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int n = 0;
  for (auto [value, bits] : codes) {
    if (msb_first) {
      acc = acc << bits | value;
      n += bits;
      while (n >= 8) out.push_back(uint8_t(acc >> (n -= 8)));
    } else {
      acc |= uint64_t(value) << n;
      n += bits;
      while (n >= 8) {
        out.push_back(uint8_t(acc));
        acc >>= 8;
        n -= 8;
      }
    }
  }
  if (n) out.push_back(msb_first ? uint8_t(acc << (8 - n)) : uint8_t(acc));
  return out;
}

TEST(TiffCodec, LzwHandBuiltStreams) {
  // "ababababa": a, b, 258 (ab), 260 (the code being defined: aba), 259 (ba).
  const std::vector<std::pair<uint32_t, int>> codes = {{256, 9}, {'a', 9}, {'b', 9}, {258, 9},
                                                       {260, 9}, {259, 9}, {257, 9}};
  const std::string want = "ababababa";
  for (bool msb : {true, false}) {
    SCOPED_TRACE(msb ? "standard order" : "old order");
    // The old layout is told by its first byte 0 and the second's low bit:
    // a clear code least significant bit first gives exactly that.
    const auto data = pack(codes, msb);
    std::vector<uint8_t> out(want.size());
    EXPECT_EQ(image::tiff::lzw_decode(data, out), Decode::ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), want);
    // A shorter strip takes only what fits.
    std::vector<uint8_t> part(5);
    EXPECT_EQ(image::tiff::lzw_decode(data, part), Decode::ok);
    EXPECT_EQ(std::string(part.begin(), part.end()), "ababa");
  }
  // A code beyond the one being defined, a first code that is not a byte,
  // and data that ends early are corrupt.
  const std::vector<std::vector<std::pair<uint32_t, int>>> bad = {
      {{256, 9}, {'a', 9}, {300, 9}},
      {{256, 9}, {258, 9}},
      {{256, 9}, {'a', 9}},
  };
  for (const auto& b : bad) {
    std::vector<uint8_t> out(4);
    EXPECT_EQ(image::tiff::lzw_decode(pack(b, true), out), Decode::corrupt);
  }
  // Widening: 253 codes after the first make the table reach 511 entries.
  // The standard order reads the next code with 10 bits; the old order
  // still with 9, and widens once the table reaches 512.
  for (bool msb : {true, false}) {
    std::vector<std::pair<uint32_t, int>> c = {{256, 9}, {'x', 9}};
    for (int i = 0; i < 253; ++i) c.push_back({'x', 9});
    c.push_back({'y', msb ? 10 : 9});
    c.push_back({'z', 10});
    std::vector<uint8_t> out(256);
    EXPECT_EQ(image::tiff::lzw_decode(pack(c, msb), out), Decode::ok) << msb;
    EXPECT_EQ(out[253], 'x') << msb;
    EXPECT_EQ(out[254], 'y') << msb;
    EXPECT_EQ(out[255], 'z') << msb;
  }
}

TEST(TiffCodec, PackBitsRoundTripsAndStaysInBounds) {
  for (int alphabet : {1, 2, 256}) {
    const auto in = sample_bytes(1000, 3, alphabet);
    std::vector<uint8_t> code;
    image::tiff::packbits_encode(in, code);
    std::vector<uint8_t> out(in.size());
    EXPECT_EQ(image::tiff::packbits_decode(code, out), Decode::ok);
    EXPECT_EQ(out, in);
  }
  // A repeat longer than the strip, a literal past the data, -128 skipped.
  std::vector<uint8_t> out(3);
  EXPECT_EQ(image::tiff::packbits_decode(std::vector<uint8_t>{0x80, 0xF0, 7}, out), Decode::ok);
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(image::tiff::packbits_decode(std::vector<uint8_t>{5, 1, 2}, out), Decode::corrupt);
}

TEST(TiffCodec, FaxRoundTripsLongRunsAndEveryMode) {
  for (uint32_t width : {1u, 9u, 1728u, 5000u}) {
    const size_t stride = (width + 7) / 8;
    const uint32_t rows = 24;
    std::vector<uint8_t> pixels(stride * rows, 0);
    std::mt19937 rng(width);
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* row = pixels.data() + y * stride;
      // Rows of long runs (past 2560 on wide rows), of noise, and of runs
      // that shift a little from the row above (vertical modes).
      for (uint32_t x = 0; x < width; ++x) {
        bool black;
        if (y % 3 == 0)
          black = (x / (width / 3 + 1)) % 2 == 1;
        else if (y % 3 == 1)
          black = rng() % 3 == 0;
        else
          black = ((x + y) / 5) % 2 == 0;
        if (black) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
    }
    for (const auto coding : {image::tiff::Fax::mh, image::tiff::Fax::t4, image::tiff::Fax::t6}) {
      SCOPED_TRACE(std::to_string(width) + " wide, coding " + std::to_string(int(coding)));
      image::tiff::FaxStrip strip{coding, false, width, rows, stride};
      std::vector<uint8_t> code;
      image::tiff::fax_encode(pixels, strip, code);
      std::vector<uint8_t> out(pixels.size());
      EXPECT_EQ(image::tiff::fax_decode(code, strip, out), Decode::ok);
      EXPECT_EQ(out, pixels);
    }
  }
}

}  // namespace

// The one-pass store of differenced RGB rows against the two passes it
// replaces (sums, then store), at widths around its 4-pixel steps and its
// 16-byte tail, at a column offset and cut short of the row; the bytes
// around the stored pixels stay as they were.
TEST(TiffSamples, DifferencedRgbStoredInOnePassMatchesTwo) {
  std::mt19937 rng(21);
  const struct {
    int32_t width, left, columns;
  } cases[] = {{1, 0, 1},  {2, 0, 2},  {5, 0, 5},   {6, 0, 6},   {7, 0, 7},    {9, 0, 9},
               {10, 3, 7}, {13, 1, 12}, {33, 0, 20}, {64, 5, 59}, {301, 0, 301}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.columns) + " columns at " +
                 std::to_string(c.left));
    std::vector<uint8_t> differenced(size_t(c.width) * 3);
    for (uint8_t& b : differenced) b = uint8_t(rng());
    image::tiff::RowFormat f;
    f.layout = image::tiff::Layout::rgb;
    f.width = uint32_t(c.width);
    f.samples = 3;
    f.row_bytes = differenced.size();
    ImageRecord one{}, two{};
    ASSERT_EQ(allocimage(&one, c.left + c.columns, 2, 24), 0);
    ASSERT_EQ(allocimage(&two, c.left + c.columns, 2, 24), 0);
    std::memset(one.pixels, 0x5A, size_t(one.pitch) * 2);
    std::memset(two.pixels, 0x5A, size_t(two.pitch) * 2);
    image::tiff::store_rgb_row_undoing_predictor(differenced.data(), one, 1, c.left, c.columns);
    std::vector<uint8_t> summed = differenced, narrow;
    image::tiff::undo_predictor(summed, summed.size(), 3, 1, false);
    image::tiff::store_row(summed.data(), f, two, 1, c.left, c.columns, narrow);
    EXPECT_EQ(0, std::memcmp(one.pixels, two.pixels, size_t(one.pitch) * 2));
    freeimage(&one);
    freeimage(&two);
  }
}
