// Run-length BMP data built by hand: runs, literals with and without pad
// bytes, moves right and down (skipped pixels index 0, as ImageMagick shows
// them), runs past the row's end (clipped, never carried into the next
// row), cut-off data, and decoding into an area smaller than the file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/image_test_support.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

constexpr int kFill = 0x0E;

std::string grey16() {
  Bytes b;
  for (int i = 0; i < 16; ++i) b.list({i * 17, i * 17, i * 17, 0});
  return b.data;
}

std::string rle_file(int width, int height, int bits, const std::vector<int>& data,
                     const std::string& palette = grey16()) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.bits = uint16_t(bits);
  s.compression = bits == 8 ? 1 : 2;
  s.colours_used = 16;
  s.palette = palette;
  for (int v : data) s.pixels.push_back(char(v));
  return build_bmp(s);
}

// Loads into a w x h 8-bit image filled with kFill whose area is `area`
// (left, top, right, bottom); returns the result and all indices, top row
// first.
std::vector<int> load(const std::string& bytes, int w, int h, std::vector<int> area, int* result) {
  TempDir dir;
  dir.write("f.bmp", bytes);
  Image image(w, h, 8);
  std::memset(image->pixels, kFill, size_t(image->pitch) * h);
  if (!area.empty()) {
    image->left = area[0];
    image->top = area[1];
    image->right = area[2];
    image->bottom = area[3];
  }
  *result = loadbmp(dir.file("f.bmp").c_str(), image.get());
  std::vector<int> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(pixel_index(image.record, x, y));
  return out;
}

constexpr int E = kFill;

// 6 x 4, stored bottom row first.
const std::vector<int> kRle8 = {
    3, 7, 0, 3, 1, 2, 3, 0, 0, 0,  // run of 3, odd literal with its pad, end of row
    0, 2, 2, 0, 2, 9, 5, 4, 0, 0,  // move right 2, run 2, run of 5 cut at the row's end
    0, 4, 5, 6, 7, 8, 4, 1, 0, 0,  // even literal, run of 4 cut
    6, 2, 0, 1,                    // run, end of bitmap
};
const std::vector<int> kRle8Picture = {
    2, 2, 2, 2, 2, 2,  //
    5, 6, 7, 8, 1, 1,  //
    0, 0, 9, 9, 4, 4,  //
    7, 7, 7, 1, 2, 3,  //
};

TEST(BmpRle, Rle8RunsLiteralsAndMoves) {
  int result = -100;
  EXPECT_EQ(load(rle_file(6, 4, 8, kRle8), 6, 4, {}, &result), kRle8Picture);
  EXPECT_EQ(result, 0);
}

TEST(BmpRle, Rle4RunsAlternateNibbles) {
  const std::vector<int> data = {
      5, 0x12, 0,    3,    0x34, 0x50, 0, 0,  // run of 5, literal of 3 cut at the row's end
      0, 2,    1,    0,                       // move right 1
      0, 5,    0x9A, 0xBC, 0xD0, 0,           // literal of 5 with its pad byte
      0, 1,
  };
  int result = -100;
  EXPECT_EQ(load(rle_file(6, 2, 4, data), 6, 2, {}, &result),
            (std::vector<int>{0, 9, 10, 11, 12, 13, 1, 2, 1, 2, 1, 3}));
  EXPECT_EQ(result, 0);
}

// A move down (dy rows towards the top of a bottom-up picture) keeps the
// column plus dx; every pixel the data skips is index 0, whatever the
// buffer held. ImageMagick's decode of the same file agrees.
TEST(BmpRle, MovesDownSkipIndexZero) {
  for (int bits : {4, 8}) {
    SCOPED_TRACE(bits);
    const int one = bits == 8 ? 1 : 0x11, two = bits == 8 ? 2 : 0x22, three = bits == 8 ? 3 : 0x33;
    // 5 x 4: row 3 (bottom) "1 1 ...", move (+1, down 2) to column 3 of
    // the second row from the top, run of 2; end of row; run of 1; end.
    // Entry 0 is a colour, so that a reader filling skipped pixels with
    // black would differ.
    std::string palette = grey16();
    palette.replace(0, 3, "\x32\x64\xC8");
    const std::string file =
        rle_file(5, 4, bits, {2, one, 0, 2, 1, 2, 2, two, 0, 0, 1, three, 0, 1}, palette);
    int result = -100;
    const std::vector<int> got = load(file, 5, 4, {}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, (std::vector<int>{3, 0, 0, 0, 0,  //
                                     0, 0, 0, 2, 2,  //
                                     0, 0, 0, 0, 0,  //
                                     1, 1, 0, 0, 0}));
    if (!have_tool("convert")) continue;
    TempDir dir;
    dir.write("d.bmp", file);
    Image image(5, 4, 8);
    ASSERT_EQ(loadbmp(dir.file("d.bmp").c_str(), image.get()), 0);
    EXPECT_EQ(compare_area(image.record, magick_decode(dir.file("d.bmp"))), "");
  }
}

// Only the area is written: runs, literals and moves are clipped to it.
TEST(BmpRle, DecodesIntoASmallerAreaOnly) {
  int result = -100;
  const std::vector<int> got = load(rle_file(6, 4, 8, kRle8), 10, 9, {3, 2, 6, 4}, &result);
  EXPECT_EQ(result, 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 3 && x <= 6 && y >= 2 && y <= 4;
      const int want = inside ? kRle8Picture[(y - 2) * 6 + (x - 3)] : E;
      EXPECT_EQ(got[y * 10 + x], want) << x << "," << y;
    }
}

TEST(BmpRle, EndsOfData) {
  struct Case {
    const char* name;
    std::vector<int> data;
    int result;
    std::vector<int> picture;  // 3 x 2
  };
  const Case cases[] = {
      {"cut inside a literal", {3, 1, 0, 0, 0, 4, 5, 6}, ORX_IMAGE_CANNOT_READ, {5, 6, 0, 1, 1, 1}},
      {"cut after a row", {3, 1, 0, 0}, ORX_IMAGE_CANNOT_READ, {0, 0, 0, 1, 1, 1}},
      {"no end of bitmap after the last row", {3, 1, 0, 0, 3, 2}, 0, {2, 2, 2, 1, 1, 1}},
      {"data after the last row is ignored",
       {3, 1, 0, 0, 3, 2, 0, 0, 200, 9, 0, 2, 0, 7},
       0,
       {2, 2, 2, 1, 1, 1}},
      {"end of bitmap early", {3, 1, 0, 1, 3, 2}, 0, {0, 0, 0, 1, 1, 1}},
      {"huge moves", {0, 2, 255, 0, 0, 2, 255, 0, 3, 1, 0, 0, 1, 3, 0, 1}, 0, {3, 0, 0, 0, 0, 0}},
      {"moves down past the last row", {3, 1, 0, 2, 1, 200, 3, 2}, 0, {0, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -100;
    EXPECT_EQ(load(rle_file(3, 2, 8, c.data), 3, 2, {}, &result), c.picture);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
}  // namespace glint::test
