// PCX reading: files from an independent encoder compared pixel for pixel
// with an independent decoder, and hand-made files for the layouts, palettes
// and damage that encoder does not produce.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "image/pcx_tga_support.h"
#include "support/temp_dir.h"

using namespace pcxtga_test;

namespace {

// Loads a PCX file the way a caller does: information, allocation, load.
int load(const std::string& name, Image& image, PcxInfo* info_out = nullptr) {
  PcxInfo info{};
  if (const int rc = pcxinfo(name.c_str(), &info)) return rc;
  if (info_out) *info_out = info;
  if (const int rc = allocimage(image.get(), info.width, info.height, info.image_bits)) return rc;
  return loadpcx(name.c_str(), image.get());
}

struct OracleCase {
  const char* name;
  int width, height, colours;
  const char* options;
  int bits, planes, image_bits;
};

constexpr OracleCase kOracleCases[] = {
    {"two colours", 61, 7, 2, "", 1, 1, 1},
    {"sixteen colours planar", 33, 9, 16, "", 1, 4, 8},
    {"sixteen colours packed", 35, 8, 16, "-packed", 4, 1, 8},
    {"four colours packed", 23, 7, 4, "-packed", 2, 1, 8},
    {"four colours in two planes", 37, 5, 4, "-planes=2", 1, 2, 8},
    {"two colours packed", 17, 5, 2, "-packed", 1, 1, 1},
    {"many colours", 45, 17, 200, "", 8, 1, 8},
    {"few colours as 8 bits", 40, 6, 5, "-8bit", 8, 1, 8},
    {"true colour", 29, 13, 4000, "-24bit", 8, 3, 24},
    {"true colour, wide", 300, 3, 100, "-24bit", 8, 3, 24},
};

TEST(PcxRead, MatchesIndependentDecoder) {
  if (!have_tool("ppmtopcx") || !have_tool("pcxtoppm")) GTEST_SKIP() << "netpbm missing";
  glint::test::TempDir dir;
  unsigned seed = 1;
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    // Longer runs than the other formats' pictures: a fresh colour one pixel
    // in 4, else runs of 7.
    dir.write("in.ppm", ppm(random_picture(c.width, c.height, c.colours, seed++, 4, 7)));
    const std::string pcx = dir.file("x.pcx");
    ASSERT_TRUE(run("ppmtopcx " + std::string(c.options) + " " + dir.file("in.ppm") + " > " + pcx));
    Image image;
    PcxInfo info{};
    ASSERT_EQ(load(pcx, image, &info), 0);
    EXPECT_EQ(info.bits, c.bits);
    EXPECT_EQ(info.planes, c.planes);
    EXPECT_EQ(info.image_bits, c.image_bits);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    const Rgb expected = parse_pnm(capture("pcxtoppm " + pcx));
    ASSERT_EQ(expected.width, c.width);
    EXPECT_TRUE(image_rgb(image.record) == expected);
  }
}

// A 128-byte header with the given layout and geometry.
Bytes header(int version, int bits, int planes, int width, int height, int bytes_per_line,
             std::initializer_list<unsigned> palette = {}) {
  Bytes b;
  b.raw({10, unsigned(version), 1, unsigned(bits)})
      .u16(0)
      .u16(0)
      .u16(unsigned(width - 1))
      .u16(unsigned(height - 1))
      .u16(72)
      .u16(72);
  Bytes pal;
  pal.raw(palette).fill(48 - palette.size());
  b.s += pal.s;
  b.u8(0).u8(unsigned(planes)).u16(unsigned(bytes_per_line)).u16(1).fill(58);
  return b;
}

TEST(PcxRead, PlanarWithoutPaletteGetsDefaultColoursAndRunsCrossRows) {
  glint::test::TempDir dir;
  // The independent decoder has a default palette of its own (170, 85
  // levels), so the expected colours are spelt out.
  // 9 x 2, 4 planes of 2 bytes: pixels 0 to 3 of the top row have one plane
  // bit each; a run of 9 zeros finishes the top row and fills the next.
  Bytes f = header(3, 1, 4, 9, 2, 2);
  f.raw({0x80, 0x00, 0x40, 0x00, 0x20, 0x00, 0x10, 192 + 9, 0x00});
  dir.write("p.pcx", f.s);
  Image image;
  ASSERT_EQ(load(dir.file("p.pcx"), image), 0);
  EXPECT_EQ(image->header->bit_count, 8);
  EXPECT_EQ(image->palette_size, 16u);
  EXPECT_EQ(image->flags & ORX_IMAGE_GREY, 0u);
  const Rgb rgb = image_rgb(image.record);
  const std::vector<uint8_t> top(rgb.pixels.begin(), rgb.pixels.begin() + 5 * 3);
  EXPECT_EQ(top, (std::vector<uint8_t>{0, 0, 168, 0, 168, 0, 168, 0, 0, 84, 84, 84, 0, 0, 0}));
  for (size_t i = 5 * 3; i < rgb.pixels.size(); ++i) {
    ASSERT_EQ(rgb.pixels[i], 0) << i;
  }
}

// Four-colour (CGA) pictures, 2 bits in one plane and 1 bit in two planes,
// made by hand: with a header palette they show as ImageMagick shows them;
// without one (version 3, or four equal entries) in the CGA's default
// colours.
TEST(PcxRead, FourColourLayouts) {
  glint::test::TempDir dir;
  // 6 x 2 indices, top row first.
  const int indices[2][6] = {{0, 1, 2, 3, 3, 0}, {2, 2, 1, 0, 3, 1}};
  const auto file = [&](int version, bool planar, std::initializer_list<unsigned> palette) {
    Bytes f = header(version, planar ? 1 : 2, planar ? 2 : 1, 6, 2, 2, palette);
    for (const auto& row : indices) {
      unsigned a = 0, b = 0;  // 2-bit pairs, or the two planes' bits
      for (int x = 0; x < 6; ++x) {
        if (planar) {
          a |= unsigned(row[x] & 1) << (15 - x);
          b |= unsigned(row[x] >> 1) << (15 - x);
        } else {
          a |= unsigned(row[x]) << (14 - 2 * x);
        }
      }
      // Each line byte as a run of one, so that none is taken for a count.
      const unsigned line[] = {a >> 8, a & 0xFF, b >> 8, b & 0xFF};
      for (size_t k = 0; k < (planar ? 4u : 2u); ++k) f.raw({193, line[k]});
    }
    return f.s;
  };
  const std::initializer_list<unsigned> colours = {10, 20,  30, 200, 50,  60,
                                                   70, 210, 90, 240, 230, 220};
  const std::vector<std::array<uint8_t, 3>> cga = {
      {0, 0, 0}, {84, 252, 252}, {252, 84, 252}, {252, 252, 252}};
  const std::vector<std::array<uint8_t, 3>> header_colours = {
      {10, 20, 30}, {200, 50, 60}, {70, 210, 90}, {240, 230, 220}};
  const struct {
    const char* name;
    std::string bytes;
    const std::vector<std::array<uint8_t, 3>>& shown;
    bool oracle;  // ImageMagick shows it the same
  } cases[] = {
      {"2 bits, header palette", file(5, false, colours), header_colours, true},
      {"two planes, header palette", file(5, true, colours), header_colours, true},
      {"2 bits, version 3", file(3, false, colours), cga, false},
      {"two planes, four equal entries", file(5, true, {}), cga, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("c.pcx", c.bytes);
    Image image;
    ASSERT_EQ(load(dir.file("c.pcx"), image), 0);
    EXPECT_EQ(image->header->bit_count, 8);
    EXPECT_EQ(image->palette_size, 4u);
    const Rgb rgb = image_rgb(image.record);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x) {
        const uint8_t* p = &rgb.pixels[size_t(y * 6 + x) * 3];
        EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c.shown[size_t(indices[y][x])])
            << x << "," << y;
      }
    if (c.oracle && have_tool("convert")) {
      EXPECT_TRUE(image_rgb(image.record) ==
                  parse_pnm(capture("convert " + dir.file("c.pcx") + " -depth 8 ppm:-")));
    }
  }
}

TEST(PcxRead, PaletteRules) {
  glint::test::TempDir dir;
  struct Case {
    const char* name;
    std::string file;
    uint32_t palette_size;
    bool grey;
    std::vector<uint8_t> first_rgb;  // palette entries 0 and 1 as red, green, blue
  };
  std::string end_palette(1, char(12));
  for (int i = 0; i < 256; ++i) end_palette += {char(i), char(255 - i), char(7)};
  const std::string pixels8 = {0, 1, 2, 3};  // 4 x 1, one byte each
  const Case cases[] = {
      {"1 bit, two equal entries: black and white",
       header(5, 1, 1, 8, 1, 2, {9, 9, 9, 9, 9, 9}).s + std::string{char(0x0F), 0},
       2,
       true,
       {0, 0, 0, 255, 255, 255}},
      {"1 bit, header colours",
       header(5, 1, 1, 8, 1, 2, {255, 0, 0, 0, 0, 255}).s + std::string{char(0x0F), 0},
       2,
       false,
       {255, 0, 0, 0, 0, 255}},
      {"1 bit, version 3 has no palette",
       header(3, 1, 1, 8, 1, 2, {255, 0, 0, 0, 0, 255}).s + std::string{char(0x0F), 0},
       2,
       true,
       {0, 0, 0, 255, 255, 255}},
      {"8 bits, palette at the end",
       header(5, 8, 1, 4, 1, 4).s + pixels8 + end_palette,
       256,
       false,
       {0, 255, 7, 1, 254, 7}},
      {"8 bits, no end palette: 16 header entries",
       header(5, 8, 1, 4, 1, 4, {1, 2, 3, 4, 5, 6}).s + pixels8,
       16,
       false,
       {1, 2, 3, 4, 5, 6}},
      {"8 bits, version 3: grey ramp",
       header(3, 8, 1, 4, 1, 4).s + pixels8 + end_palette,
       256,
       true,
       {0, 0, 0, 1, 1, 1}},
      {"4 bits in one plane, header palette",
       header(5, 4, 1, 4, 1, 2, {10, 20, 30, 40, 50, 60}).s + std::string{0x01, 0x23},
       16,
       false,
       {10, 20, 30, 40, 50, 60}},
      {"4 bits in one plane, version 0: default",
       header(0, 4, 1, 4, 1, 2).s + std::string{0x01, 0x23},
       16,
       false,
       {0, 0, 0, 0, 0, 168}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("p.pcx", c.file);
    Image image;
    ASSERT_EQ(load(dir.file("p.pcx"), image), 0);
    EXPECT_EQ(image->palette_size, c.palette_size);
    EXPECT_EQ((image->flags & ORX_IMAGE_GREY) != 0, c.grey);
    const uint8_t* e = image->palette;
    EXPECT_EQ((std::vector<uint8_t>{e[2], e[1], e[0], e[6], e[5], e[4]}), c.first_rgb);
  }
}

TEST(PcxRead, RefusesBadHeaders) {
  glint::test::TempDir dir;
  auto with_byte = [](std::string s, size_t at, unsigned v) {
    s[at] = char(v);
    return s;
  };
  const Bytes good = header(5, 8, 1, 17, 3, 18);
  const std::pair<const char*, std::string> cases[] = {
      {"manufacturer", with_byte(good.s, 0, 11)},
      {"encoding", with_byte(good.s, 2, 0)},
      {"2 bits in two planes", header(5, 2, 2, 17, 3, 18).s},
      {"8 bits in two planes", header(5, 8, 2, 17, 3, 18).s},
      {"1 bit in three planes", header(5, 1, 3, 17, 3, 18).s},
      {"xmax below xmin", with_byte(with_byte(good.s, 4, 5), 8, 4)},
      {"ymax below ymin", with_byte(with_byte(good.s, 6, 5), 10, 4)},
      {"no bytes per line", header(5, 8, 1, 17, 3, 0).s},
      {"bytes per line short of the width", header(5, 8, 1, 17, 3, 16).s},
      {"1-bit line short of the width", header(5, 1, 1, 17, 3, 2).s},
      {"short header", good.s.substr(0, 100)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    dir.write("bad.pcx", bytes + std::string(200, '\x01'));
    if (std::string(name) == "short header") dir.write("bad.pcx", bytes);
    PcxInfo info{};
    EXPECT_EQ(pcxinfo(dir.file("bad.pcx").c_str(), &info), ORX_IMAGE_NOT_PCX);
    Image image(17, 3, 8);
    EXPECT_EQ(loadpcx(dir.file("bad.pcx").c_str(), image.get()), ORX_IMAGE_NOT_PCX);
  }
  PcxInfo info{};
  EXPECT_EQ(pcxinfo(dir.file("missing.pcx").c_str(), &info), ORX_IMAGE_CANNOT_READ);
  EXPECT_EQ(pcxinfo(dir.path().c_str(), &info), ORX_IMAGE_CANNOT_READ);
}

TEST(PcxRead, ImageOfTheWrongDepthIsRefused) {
  glint::test::TempDir dir;
  dir.write("p.pcx", header(5, 8, 1, 4, 1, 4).s + std::string{0, 1, 2, 3});
  Image rgb(4, 1, 24), grey(4, 1, 16), mono(4, 1, 1);
  EXPECT_EQ(loadpcx(dir.file("p.pcx").c_str(), rgb.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadpcx(dir.file("p.pcx").c_str(), grey.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadpcx(dir.file("p.pcx").c_str(), mono.get()), ORX_IMAGE_BAD_BITS);
}

TEST(PcxRead, TruncatedDataLoadsWhatIsThereAndRunsStopAtTheImage) {
  glint::test::TempDir dir;
  // 4 x 3, 8 bits: the top row, then a run of 2 and the file ends.
  dir.write("cut.pcx", header(3, 8, 1, 4, 3, 4).s + std::string{1, 2, 3, 4, char(192 + 2), 9});
  Image image(4, 3, 8);
  std::memset(image->pixels, 0x55, size_t(image->pitch) * 3);
  ASSERT_EQ(loadpcx(dir.file("cut.pcx").c_str(), image.get()), 0);
  auto row = [&](int y) {
    const uint8_t* r = image->pixels + (2 - y) * image->pitch;
    return std::vector<uint8_t>(r, r + 4);
  };
  EXPECT_EQ(row(0), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(row(1), (std::vector<uint8_t>{9, 9, 0, 0}));
  EXPECT_EQ(row(2), (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55}));

  // A run of 63 where only 2 bytes remain in the image, then a palette.
  std::string end_palette(769, '\x20');
  end_palette[0] = 12;
  dir.write("long.pcx", header(5, 8, 1, 2, 1, 2).s + std::string{char(255), 7} + end_palette);
  Image small(2, 1, 8);
  ASSERT_EQ(loadpcx(dir.file("long.pcx").c_str(), small.get()), 0);
  EXPECT_EQ(small->pixels[0], 7);
  EXPECT_EQ(small->pixels[1], 7);
  EXPECT_EQ(small->palette_size, 256u);
}

TEST(PcxRead, LoadsIntoTheAreaOnly) {
  glint::test::TempDir dir;
  // 11 x 2 1-bit: alternating bits, all set (bytes of 192 and above go as runs).
  dir.write("m.pcx", header(3, 1, 1, 11, 2, 2).s + std::string{char(0xAA), char(0xA0), char(193),
                                                               char(0xFF), char(193), char(0xE0)});
  Image image(20, 5, 1);
  std::memset(image->pixels, 0, size_t(image->pitch) * 5);
  image->left = 3, image->top = 1, image->right = 9, image->bottom = 4;  // 7 columns, 4 rows
  ASSERT_EQ(loadpcx(dir.file("m.pcx").c_str(), image.get()), 0);
  auto bit = [&](int x, int y) {
    return (image->pixels[(4 - y) * image->pitch + x / 8] >> (7 - x % 8)) & 1;
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 20; ++x) {
      int expected = 0;
      if (y == 1 && x >= 3 && x <= 9) expected = (x - 3) % 2 == 0;
      if (y == 2 && x >= 3 && x <= 9) expected = 1;
      ASSERT_EQ(bit(x, y), expected) << x << "," << y;
    }

  // A 24-bit file larger than the area: its top-left corner lands there.
  Bytes rgb = header(5, 8, 3, 3, 2, 4);
  rgb.raw({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0});
  dir.write("c.pcx", rgb.s);
  Image colour(4, 4, 24);
  colour->left = 2, colour->top = 3, colour->right = 3, colour->bottom = 3;
  ASSERT_EQ(loadpcx(dir.file("c.pcx").c_str(), colour.get()), 0);
  const uint8_t* r = colour->pixels;  // row 3 is the bottom row
  EXPECT_EQ((std::vector<uint8_t>(r, r + 12)),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 7, 4, 1, 8, 5, 2}));
}

}  // namespace
