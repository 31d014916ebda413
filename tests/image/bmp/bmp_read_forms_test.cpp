// Hand-built BMP files: header forms, bit-field masks, top-down rows,
// unsupported combinations, damaged headers and truncated pixel data.
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_test_support.h"
#include "support/temp_dir.h"

namespace glint::test {
namespace {

// A 3 x 2 8-bit picture: indices 1 2 3 on the top row, 4 5 6 below,
// stored bottom-up with rows padded to 4 bytes.
std::string two_row_pixels() { return Bytes().list({4, 5, 6, 0, 1, 2, 3, 0}).data; }

// Palette of 4-byte entries (blue, green, red, reserved 0) with all three channels at i × step,
// e.g. 16 entries of step 17 run from 0 to 255.
std::string grey_palette(int entries, int step) {
  Bytes b;
  for (int i = 0; i < entries; ++i) b.u8(i * step).u8(i * step).u8(i * step).u8(0);
  return b.data;
}

// Loads the file into an 8-bit w × h image and returns its indices as digits, top row first, left
// to right; the loadbmp result goes to *result.
std::string load_indices(const std::string& file, int w, int h, int* result) {
  Image image(w, h, 8);
  *result = loadbmp(file.c_str(), image.get());
  std::string out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out += char('0' + pixel_index(image.record, x, y));
  return out;
}

TEST(BmpHeaders, EveryHeaderFormGivesTheSamePicture) {
  TempDir dir;
  // 40 bytes is the plain information header and the others are longer forms; each must give the
  // same indices.
  for (uint32_t size : {40u, 52u, 56u, 108u, 124u, 64u}) {
    SCOPED_TRACE(size);
    BmpLayout s;
    s.header_size = size;
    s.width = 3;
    s.height = 2;
    s.bits = 8;
    s.colours_used = 8;
    s.palette = grey_palette(8, 30);
    s.pixels = two_row_pixels();
    dir.write("f.bmp", build_bmp(s));
    int result = 0;
    // Bottom-up storage puts the 4 5 6 row first in the file, yet the top row reads 1 2 3.
    EXPECT_EQ(load_indices(dir.file("f.bmp"), 3, 2, &result), "123456");
    EXPECT_EQ(result, 0);
  }
  // The 12-byte core form: 16-bit sides, 3-byte palette entries.
  Bytes core;
  // Header size 12, width 3, height 2, one plane and 8 bits, all 16-bit fields after the size.
  core.u32(12).u16(3).u16(2).u16(1).u16(8);
  std::string palette;
  // 256 grey entries of 3 bytes each, 768 bytes, with no reserved byte.
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(i), char(i)};
  Bytes file;
  // File header: the signature, total size 14 + 12 + 768 + 8 = 802, reserved 0, and the pixel
  // offset 794 right after the palette.
  file.raw("BM").u32(14 + 12 + 768 + 8).u32(0).u32(14 + 12 + 768);
  dir.write("core.bmp", file.data + core.data + palette + two_row_pixels());
  int result = 0;
  EXPECT_EQ(load_indices(dir.file("core.bmp"), 3, 2, &result), "123456");
  EXPECT_EQ(result, 0);

  ORXBitmapInfoHeader info{};
  ASSERT_EQ(bmpinfo(dir.file("core.bmp").c_str(), &info), 0);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.bit_count, 8);
  EXPECT_EQ(info.compression, 0u);
  // The core header stores no colour count, so the full 2^8 is reported.
  EXPECT_EQ(info.colours_used, 256u);
  EXPECT_EQ(info.size_image, 8u);  // 4-byte rows, 2 of them
}

TEST(BmpHeaders, InfoIsNormalised) {
  TempDir dir;
  BmpLayout s;
  s.width = 5;
  // A negative height marks top-down rows.
  s.height = -3;
  s.bits = 4;
  s.palette = grey_palette(16, 17);
  // 3 rows of 5 four-bit pixels, each row padded to 4 bytes.
  s.pixels = std::string(12, '\0');
  dir.write("f.bmp", build_bmp(s));
  ORXBitmapInfoHeader info{};
  ASSERT_EQ(bmpinfo(dir.file("f.bmp").c_str(), &info), 0);
  EXPECT_EQ(info.height, 3);               // top-down made positive
  EXPECT_EQ(info.colours_used, 16u);       // 0 means 2^bits
  EXPECT_EQ(info.colours_important, 16u);  // 0 means colours used
  EXPECT_EQ(info.size_image, 12u);         // ((4 x 5 + 31) / 32) x 4 x 3
  EXPECT_EQ(info.x_pels_per_meter, 2835);
}

// A palette-less 16- or 32-bit file with bit fields of every odd width:
// components are widened by repeating their top bits or cut to their top 8.
TEST(BmpBitFields, MasksOfAnyWidth) {
  struct Case {
    const char* name;
    int bits;
    uint32_t masks[3];  // red, green, blue
    uint32_t pixel;
    uint8_t rgb[3];
  };
  // Narrow components are widened by repeating their top bits: in "555 half" red is (0x4210 &
  // 0x7C00) >> 10 = 16, 10000 → 10000100 = 132; in "565" green is 1 of 6 bits, 000001 → 00000100 =
  // 4. Wide ones keep their top 8 bits: a 10-bit blue of 0x7F gives 0x1F. A zero mask gives 0 and
  // a set 1-bit component gives 255.
  const Case cases[] = {
      {"555 full scale", 16, {0x7C00, 0x03E0, 0x001F}, 0x7FFF, {255, 255, 255}},
      {"555 half", 16, {0x7C00, 0x03E0, 0x001F}, 0x4210, {132, 132, 132}},
      {"565", 16, {0xF800, 0x07E0, 0x001F}, 0x0820, {8, 4, 0}},
      {"2-3-1 bits", 16, {0xC000, 0x3800, 0x0400}, 0x4000 | 0x2800 | 0x0400, {0x55, 0xB6, 255}},
      {"zero mask", 16, {0x7C00, 0x03E0, 0}, 0xFFFF, {255, 255, 0}},
      {"4-bit", 16, {0x0F00, 0x00F0, 0x000F}, 0x0A51, {0xAA, 0x55, 0x11}},
      {"10-bit in 32",
       32,
       {0x3FF00000, 0x000FFC00, 0x000003FF},
       0x20000000 | (0x3FF << 10) | 0x7F,
       {0x80, 0xFF, 0x1F}},
      {"32 bgr swapped", 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00123456, {0x56, 0x34, 0x12}},
      {"1-bit in 32", 32, {0x80000000, 0x1, 0x2}, 0x80000002, {255, 0, 255}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.bits = uint16_t(c.bits);
    // Compression 3 selects bit fields, so the masks decide the components.
    s.compression = 3;
    s.masks = {c.masks[0], c.masks[1], c.masks[2]};
    Bytes px;
    if (c.bits == 16)
      px.u16(c.pixel).u16(0);
    else
      px.u32(c.pixel);
    s.pixels = px.data;
    for (uint32_t header : {40u, 124u}) {
      s.header_size = header;
      // Longer headers hold the masks themselves, at the same place.
      dir.write("f.bmp", build_bmp(s));
      Image image(1, 1, 24);
      ASSERT_EQ(loadbmp(dir.file("f.bmp").c_str(), image.get()), 0);
      uint8_t rgb[3];
      pixel_rgb(image.record, 0, 0, rgb);
      EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(c.rgb, c.rgb + 3));
    }
  }
}

// Top-down files land top-left, whatever the area: in a larger image with
// an offset area, and in an area smaller than the file.
TEST(BmpTopDown, LandsTopLeftInAnyArea) {
  TempDir dir;
  // 3 x 3 top-down 24-bit picture, pixel (x, y) = (10 x + y, 0, 0) in blue.
  Bytes px;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) px.u8(10 * x + y).u8(0).u8(0);
    // Each 9-byte row is padded to 12.
    px.list({0, 0, 0});
  }
  BmpLayout s;
  s.width = 3;
  s.height = -3;
  s.bits = 24;
  s.pixels = px.data;
  dir.write("f.bmp", build_bmp(s));
  struct Area {
    int left, top, right, bottom;
  };
  // Area edges are inclusive; the last area is only 2 × 2 pixels, smaller than the 3 × 3 file.
  for (Area a : {Area{0, 0, 5, 6}, Area{2, 1, 5, 6}, Area{1, 2, 2, 3}}) {
    SCOPED_TRACE(testing::Message() << a.left << "," << a.top << "-" << a.right << "," << a.bottom);
    Image image(6, 7, 24);
    image->left = a.left;
    image->top = a.top;
    image->right = a.right;
    image->bottom = a.bottom;
    ASSERT_EQ(loadbmp(dir.file("f.bmp").c_str(), image.get()), 0);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 6; ++x) {
        uint8_t rgb[3];
        pixel_rgb(image.record, x, y, rgb);
        const int fx = x - a.left, fy = y - a.top;
        // Pixels load only where both the area (right and bottom included) and the file's 3 × 3
        // cover them; everywhere else 0 is expected.
        const bool inside = fx >= 0 && fy >= 0 && x <= a.right && y <= a.bottom && fx < 3 && fy < 3;
        // The value was stored as the first byte of each pixel, blue, which pixel_rgb returns as
        // rgb[2].
        EXPECT_EQ(rgb[2], inside ? 10 * fx + fy : 0) << x << "," << y;
      }
  }
}

TEST(BmpDepths, FourBitFileNeedsAnEightBitImage) {
  TempDir dir;
  BmpLayout s;
  s.width = 4;
  s.height = 1;
  s.bits = 4;
  s.palette = grey_palette(16, 17);
  // Two pixels per byte, high nibble first: 0x0F, 0x3A give indices 0, 15, 3, 10.
  s.pixels = Bytes().list({0x0F, 0x3A, 0, 0}).data;
  dir.write("f.bmp", build_bmp(s));
  Image rgb(4, 1, 24);
  // A 4-bit file does not load into a 24-bit image.
  EXPECT_EQ(loadbmp(dir.file("f.bmp").c_str(), rgb.get()), ORX_IMAGE_BAD_BITS);
  Image indexed(4, 1, 8);
  ASSERT_EQ(loadbmp(dir.file("f.bmp").c_str(), indexed.get()), 0);
  EXPECT_EQ(pixel_index(indexed.record, 0, 0), 0);
  EXPECT_EQ(pixel_index(indexed.record, 1, 0), 15);
  EXPECT_EQ(pixel_index(indexed.record, 2, 0), 3);
  EXPECT_EQ(pixel_index(indexed.record, 3, 0), 10);
  EXPECT_EQ(indexed->palette_size, 16u);
  EXPECT_TRUE(indexed->flags & ORX_IMAGE_GREY);  // the 16-entry ramp
}

TEST(BmpDepths, UnsupportedCombinationsAndWrongImages) {
  struct Case {
    int bits;
    uint32_t compression;
    int image_bits;
    int result;
  };
  // Compression 1 and 2 are the BMP 8-bit and 4-bit run-length codings; rows with a 0 result are
  // pairings the loader accepts.
  const Case cases[] = {
      {8, 2, 8, ORX_IMAGE_UNSUPPORTED},
      {4, 1, 8, ORX_IMAGE_UNSUPPORTED},
      {16, 1, 24, ORX_IMAGE_UNSUPPORTED},
      {32, 2, 24, ORX_IMAGE_UNSUPPORTED},
      {24, 4, 24, ORX_IMAGE_UNSUPPORTED},
      {2, 0, 8, ORX_IMAGE_UNSUPPORTED},
      {0, 0, 24, ORX_IMAGE_UNSUPPORTED},
      {8, 0, 24, ORX_IMAGE_BAD_BITS},
      {24, 0, 8, ORX_IMAGE_BAD_BITS},
      {1, 0, 8, ORX_IMAGE_BAD_BITS},
      {16, 0, 1, ORX_IMAGE_BAD_BITS},
      {24, 1, 24, 0},
      {1, 2, 1, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression);
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.bits = uint16_t(c.bits);
    s.compression = c.compression;
    // The masks take effect only with compression 3, which no case here uses.
    s.masks = {0xF00, 0xF0, 0xF};
    // 64 zero bytes are more than a 2 × 2 picture needs at any listed depth.
    s.pixels = std::string(64, '\0');
    dir.write("f.bmp", build_bmp(s));
    Image image(2, 2, c.image_bits);
    EXPECT_EQ(loadbmp(dir.file("f.bmp").c_str(), image.get()), c.result);
  }
}

TEST(BmpDamage, RefusedHeaders) {
  BmpLayout good;
  good.width = 2;
  good.height = 2;
  good.bits = 24;
  good.pixels = std::string(16, '\0');
  const std::string ok = build_bmp(good);
  // Copies the good file and overwrites bytes from offset at onward.
  auto with = [&](size_t at, std::initializer_list<int> bytes) {
    std::string f = ok;
    for (int b : bytes) f[at++] = char(b);
    return f;
  };
  BmpLayout wide = good;
  wide.width = -2;
  BmpLayout flat = good;
  flat.height = 0;
  BmpLayout lowest = good;
  // INT32_MIN has no positive counterpart, so it cannot be turned into a top-down height.
  lowest.height = INT32_MIN;
  BmpLayout masks;
  masks.width = 1;
  masks.height = 1;
  masks.bits = 16;
  masks.compression = 3;
  // Each case must be refused as not a BMP by both bmpinfo and loadbmp: empty, one byte, a wrong
  // signature, a cut inside the 14-byte file header and one inside the information header, then
  // bad fields and sizes.
  const std::string cases[] = {
      "",
      "B",
      "XM" + ok.substr(2),
      ok.substr(0, 13),
      ok.substr(0, 30),
      with(14, {20, 0, 0, 0}),       // an information header of 20 bytes
      with(10, {0x10, 0, 0, 0}),     // pixels inside the headers
      with(10, {0xFF, 0xFF, 0, 0}),  // pixels past the end
      build_bmp(wide),
      build_bmp(flat),
      build_bmp(lowest),
      build_bmp(masks).substr(0, 60),  // bit fields cut off
  };
  TempDir dir;
  int i = 0;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(i++);
    dir.write("f.bmp", bytes);
    ORXBitmapInfoHeader info{};
    EXPECT_EQ(bmpinfo(dir.file("f.bmp").c_str(), &info), ORX_IMAGE_NOT_BMP);
    Image image(2, 2, 24);
    EXPECT_EQ(loadbmp(dir.file("f.bmp").c_str(), image.get()), ORX_IMAGE_NOT_BMP);
  }
  ORXBitmapInfoHeader info{};
  EXPECT_EQ(bmpinfo(dir.file("missing.bmp").c_str(), &info), ORX_IMAGE_CANNOT_READ);
  // A directory path cannot be read as a file either.
  EXPECT_EQ(bmpinfo(dir.path().c_str(), &info), ORX_IMAGE_CANNOT_READ);
  Image image(2, 2, 24);
  EXPECT_EQ(loadbmp(dir.file("missing.bmp").c_str(), image.get()), ORX_IMAGE_CANNOT_READ);
  // A null path also reports CANNOT_READ.
  EXPECT_EQ(loadbmp(nullptr, image.get()), ORX_IMAGE_CANNOT_READ);
}

// A file that ends inside its pixels loads the rows and whole pixels that
// are there; the rest of the image keeps its contents; the result says so.
TEST(BmpDamage, TruncatedPixelsLoadWhatIsThere) {
  TempDir dir;
  // 3 x 3 24-bit bottom-up: stored rows are file rows 2, 1, 0.
  Bytes px;
  for (int stored = 0; stored < 3; ++stored) {
    // Stored bytes are blue, green, red; red holds 100 + 10 × file row + x, e.g. file row 1, x 2
    // gives 112.
    for (int x = 0; x < 3; ++x) px.u8(0).u8(0).u8(100 + 10 * (2 - stored) + x);
    px.list({0, 0, 0});
  }
  BmpLayout s;
  s.width = 3;
  s.height = 3;
  s.bits = 24;
  s.pixels = px.data;
  const std::string full = build_bmp(s);
  // Cut inside the second stored row (file row 1) after its first pixel
  // and one byte of the second.
  dir.write("f.bmp", full.substr(0, 54 + 12 + 4));
  Image image(3, 3, 24);
  // 0xEE shows which pixels the loader left alone.
  std::memset(image->pixels, 0xEE, size_t(image->pitch) * 3);
  // The cut file still loads what it has but reports CANNOT_READ.
  EXPECT_EQ(loadbmp(dir.file("f.bmp").c_str(), image.get()), ORX_IMAGE_CANNOT_READ);
  uint8_t rgb[3];
  pixel_rgb(image.record, 0, 2, rgb);
  EXPECT_EQ(rgb[0], 120);  // the complete bottom row
  pixel_rgb(image.record, 2, 2, rgb);
  EXPECT_EQ(rgb[0], 122);
  pixel_rgb(image.record, 0, 1, rgb);
  EXPECT_EQ(rgb[0], 110);  // the first pixel of the cut row
  pixel_rgb(image.record, 2, 1, rgb);
  EXPECT_EQ(rgb[0], 0xEE);  // never reached
  // File row 0 was stored last and is missing entirely.
  pixel_rgb(image.record, 1, 0, rgb);
  EXPECT_EQ(rgb[0], 0xEE);
}

TEST(BmpPalette, SizeGreyFlagAndLimits) {
  TempDir dir;
  struct Case {
    const char* name;
    int file_bits, image_bits;
    uint32_t colours_used;
    std::string palette;
    uint32_t palette_size;
    bool grey;
  };
  std::string colour_palette;
  // Entries whose channels differ, so this palette is not grey.
  for (int i = 0; i < 256; ++i) colour_palette += Bytes().list({i, 255 - i, i / 2, 0}).data;
  // palette_size never exceeds the count claimed, the entries stored or what the depth allows: a
  // 1-bit file keeps 2 of 256, and a claim of 300 with 16 stored keeps 16; a single entry is not
  // taken as a grey ramp.
  const Case cases[] = {
      {"one entry is not a ramp", 8, 8, 1, Bytes().list({0, 0, 0, 0}).data, 1, false},
      {"256 grey entries", 8, 8, 0, grey_palette(256, 1), 256, true},
      {"colour", 8, 8, 0, colour_palette, 256, false},
      {"1-bit file, 256 entries, 2 used", 1, 1, 256, colour_palette, 2, false},
      {"1-bit black and white", 1, 1, 2, grey_palette(2, 255), 2, true},
      {"more entries claimed than stored", 8, 8, 300, grey_palette(16, 17), 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s;
    s.bits = uint16_t(c.file_bits);
    s.colours_used = c.colours_used;
    s.palette = c.palette;
    s.pixels = std::string(4, '\0');
    dir.write("f.bmp", build_bmp(s));
    Image image(1, 1, c.image_bits);
    ASSERT_EQ(loadbmp(dir.file("f.bmp").c_str(), image.get()), 0);
    EXPECT_EQ(image->palette_size, c.palette_size);
    EXPECT_EQ((image->flags & ORX_IMAGE_GREY) != 0, c.grey);
  }
}

}  // namespace
}  // namespace glint::test
