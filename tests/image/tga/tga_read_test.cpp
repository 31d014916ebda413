// TGA reading: files from two independent encoders compared pixel for pixel
// with independent decoders, hand-made files for the image types, colour
// maps and origins, and the variants that are refused.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "image/pcx_tga_support.h"
#include "image/pcx_tga_writers.h"
#include "support/temp_dir.h"

using namespace pcxtga_test;

namespace {

// Same order as the PNG helper: tgainfo, then an allocation of the reported width, height and
// image_bits, then loadtga. The first non-zero code is returned.
int load(const std::string& name, Image& image, TgaInfo* info_out = nullptr) {
  TgaInfo info{};
  if (const int rc = tgainfo(name.c_str(), &info)) return rc;
  if (info_out) *info_out = info;
  if (const int rc = allocimage(image.get(), info.width, info.height, info.image_bits)) return rc;
  return loadtga(name.c_str(), image.get());
}

// 5-bit levels from a decoder that keeps them (maxval 31) widened the way
// the library widens them: the top bits repeated.
Rgb widened(Rgb rgb) {
  // Only 5-bit decodes are touched. Each level becomes v << 3 | v >> 2, so 31 becomes 255, 16
  // becomes 132 and 1 becomes 8.
  if (rgb.maxval == 31) {
    for (auto& v : rgb.pixels) v = uint8_t(v << 3 | v >> 2);
    rgb.maxval = 255;
  }
  return rgb;
}

// image_type is the header type the encoder must produce. colours is passed to random_picture for
// that case's source.
struct OracleCase {
  const char* name;
  const char* encode;  // {in} and {out} are replaced
  const char* decode;  // {out} is replaced
  int image_type;
  int colours;
};

// Files of the second encoder are decoded by the first encoder's decoder: the
// second stores rows top first under a bottom-left header unless told the
// orientation, and reads its own files back the same way.
constexpr OracleCase kOracleCases[] = {
    {"true colour", "pamtotga -rgb -norle {in} > {out}", "tgatoppm {out}", 2, 3000},
    {"true colour, run-length", "pamtotga -rgb {in} > {out}", "tgatoppm {out}", 10, 40},
    {"colour map", "pamtotga -cmap -norle {in} > {out}", "tgatoppm {out}", 1, 200},
    {"colour map, run-length", "pamtotga -cmap {in} > {out}", "tgatoppm {out}", 9, 30},
    {"15-bit colour map", "pamtotga -cmap16 {in} > {out}", "tgatoppm {out}", 9, 30},
    {"grey", "pamtotga -mono -norle {in} > {out}", "tgatoppm {out}", 3, 50},
    {"grey, run-length", "pamtotga -mono {in} > {out}", "tgatoppm {out}", 11, 50},
    {"other encoder", "convert {in} tga:{out}", "tgatoppm {out}", 2, 3000},
    {"other encoder, run-length", "convert {in} -compress RLE tga:{out}", "tgatoppm {out}", 10, 20},
    {"other encoder, top-left", "convert {in} -orient TopLeft tga:{out}", "tgatoppm {out}", 2,
     3000},
    {"other encoder, palette", "convert {in} -type Palette tga:{out}", "tgatoppm {out}", 1, 100},
    {"other encoder, alpha", "convert {in} -alpha set -channel A -fx 'i/w' tga:{out}",
     "tgatoppm {out}", 2, 3000},
};

// Every {in} (4 characters) and then every {out} (5 characters) is replaced. For example,
// "tgatoppm {out}" with out "x.tga" becomes "tgatoppm x.tga".
std::string substitute(std::string text, const std::string& in, const std::string& out) {
  for (size_t at; (at = text.find("{in}")) != std::string::npos;) text.replace(at, 4, in);
  for (size_t at; (at = text.find("{out}")) != std::string::npos;) text.replace(at, 5, out);
  return text;
}

TEST(TgaRead, MatchesIndependentDecoders) {
  if (!have_tool("pamtotga") || !have_tool("tgatoppm") || !have_tool("convert"))
    GTEST_SKIP() << "netpbm or ImageMagick missing";
  glint::test::TempDir dir;
  // The seed changes per case, so each case gets its own picture and width: 38 for the first, 39
  // for the second.
  unsigned seed = 1;
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    const Rgb source = random_picture(37 + int(seed), 11, c.colours, seed);
    ++seed;
    dir.write("in.ppm", ppm(source));
    const std::string out = dir.file("x.tga");
    ASSERT_TRUE(run(substitute(c.encode, dir.file("in.ppm"), out)));
    Image image;
    TgaInfo info{};
    ASSERT_EQ(load(out, image, &info), 0);
    EXPECT_EQ(info.image_type, c.image_type);
    // The decode commands have no {in}, so "" is passed for it. widened brings 15-bit colour map
    // decodes to the library's 8-bit levels before the comparison.
    const Rgb expected = widened(parse_pnm(capture(substitute(c.decode, "", out))));
    // A decoder that failed or wrote something else shows up here as a size mismatch, before the
    // pixel comparison.
    ASSERT_EQ(expected.width, source.width);
    EXPECT_TRUE(image_rgb(image.record) == expected);
  }
}

TEST(TgaRead, AlphaChannelOfThirtyTwoBitFiles) {
  if (!have_tool("convert") || !have_tool("tgatoppm")) GTEST_SKIP() << "tools missing";
  glint::test::TempDir dir;
  dir.write("in.ppm", ppm(random_picture(19, 6, 3000, 9)));
  for (const char* options : {"", "-compress RLE", "-orient TopLeft"}) {
    SCOPED_TRACE(options);
    const std::string out = dir.file("a.tga");
    // Alpha varies with x + y, so a flipped or misplaced alpha row would not match.
    ASSERT_TRUE(run("convert " + dir.file("in.ppm") + " -alpha set -channel A -fx '(i+j)/(w+h)' " +
                    options + " tga:" + out));
    TgaInfo info{};
    ASSERT_EQ(tgainfo(out.c_str(), &info), 0);
    EXPECT_EQ(info.pixel_depth, 32);
    EXPECT_EQ(info.alpha_bits, 8);
    Image alpha(info.width, info.height, 8);
    // The alpha plane goes into an 8-bit image, which must come back flagged grey, and is compared
    // with the alpha that tgatoppm writes separately as a PGM.
    ASSERT_EQ(loadtga_alpha(out.c_str(), alpha.get()), 0);
    EXPECT_NE(alpha->flags & ORX_IMAGE_GREY, 0u);
    ASSERT_TRUE(run("tgatoppm -alphaout=" + dir.file("a.pgm") + " " + out + " >/dev/null"));
    EXPECT_TRUE(image_rgb(alpha.record) == parse_pnm(dir.read("a.pgm")));
  }
  // A file without alpha, and an image of the wrong depth.
  ASSERT_TRUE(run("convert " + dir.file("in.ppm") + " tga:" + dir.file("b.tga")));
  // b.tga has no alpha, so loadtga_alpha refuses it as a variant. a.tga, the last file of the
  // loop, has alpha but the image is 24-bit, which gives BAD_BITS instead.
  Image alpha(19, 6, 8), colour(19, 6, 24);
  EXPECT_EQ(loadtga_alpha(dir.file("b.tga").c_str(), alpha.get()), ORX_IMAGE_TGA_VARIANT);
  EXPECT_EQ(loadtga_alpha(dir.file("a.tga").c_str(), colour.get()), ORX_IMAGE_BAD_BITS);
}

// An 18-byte header.
Bytes header(int type, int width, int height, int depth, int descriptor = 0, int map_type = 0,
             int map_first = 0, int map_length = 0, int map_bits = 0, int id_length = 0) {
  // The fields add up to 18 bytes: id length, map type and image type (1 each), map first and map
  // length (2 each), map entry bits (1), x and y origin written as 0 (2 each), width and height (2
  // each), pixel depth and descriptor (1 each).
  Bytes b;
  b.u8(unsigned(id_length)).u8(unsigned(map_type)).u8(unsigned(type));
  b.u16(unsigned(map_first)).u16(unsigned(map_length)).u8(unsigned(map_bits));
  b.u16(0).u16(0).u16(unsigned(width)).u16(unsigned(height));
  b.u8(unsigned(depth)).u8(unsigned(descriptor));
  return b;
}

// Worked example from the first case: map entries start at index 2, so entry 2 is (30,20,10) and
// entry 3 is (60,50,40), stored blue first. Indices 2,3,3,2 put the bottom row first, so the top
// row read out is entry 3 then entry 2. In the 16-bit true colour case, 0x0010 is blue level 16
// and 0x8200 is green level 16; both widen to 132, and the top bit is ignored.
TEST(TgaRead, ImageTypesColourMapsAndOrigins) {
  glint::test::TempDir dir;
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint8_t> rgb;  // top row first
  };
  // 2 x 2 pictures. Bottom-left files hold the bottom row first.
  const Case cases[] = {
      {"colour map of 24 bits starting at entry 2, after an identification",
       header(1, 2, 2, 8, 0, 1, 2, 2, 24, 3).s + "abc" + std::string{10, 20, 30, 40, 50, 60} +
           std::string{2, 3, 3, 2},
       {60, 50, 40, 30, 20, 10, 30, 20, 10, 60, 50, 40}},
      {"colour map of 15 bits",
       header(1, 2, 2, 8, 0, 1, 0, 2, 15).s + Bytes().u16(0x7C00).u16(0x001F).s +
           std::string{0, 0, 1, 1},
       {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0}},
      {"colour map of 16 bits, top-left",
       header(1, 2, 2, 8, 0x20, 1, 0, 2, 16).s + Bytes().u16(0x83E0).u16(0x0421).s +
           std::string{0, 0, 1, 1},
       {0, 255, 0, 0, 255, 0, 8, 8, 8, 8, 8, 8}},
      {"colour map of 32 bits",
       header(1, 2, 2, 8, 0, 1, 0, 2, 32).s + std::string{1, 2, 3, 4, 5, 6, 7, 8} +
           std::string{0, 1, 1, 0},
       {7, 6, 5, 3, 2, 1, 3, 2, 1, 7, 6, 5}},
      {"run-length colour map, a packet across rows, top-left",
       header(9, 2, 2, 8, 0x20, 1, 0, 2, 24).s + std::string{1, 2, 3, 4, 5, 6} +
           std::string{0, 0, char(0x82), 1},
       {3, 2, 1, 6, 5, 4, 6, 5, 4, 6, 5, 4}},
      {"true colour of 16 bits",
       header(2, 2, 2, 16).s + Bytes().u16(0x7FFF).u16(0).s + Bytes().u16(0x0010).u16(0x8200).s,
       {0, 0, 132, 0, 132, 0, 255, 255, 255, 0, 0, 0}},
      {"true colour of 32 bits, top-left",
       header(2, 2, 2, 32, 0x28).s + std::string{1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9},
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"run-length true colour, raw and run packets across rows",
       header(10, 2, 2, 24).s + std::string{0, 1, 2, 3, char(0x81), 4, 5, 6, 0, 7, 8, 9},
       {6, 5, 4, 9, 8, 7, 3, 2, 1, 6, 5, 4}},
      {"grey",
       header(3, 2, 2, 8).s + std::string{1, 2, 3, 4},
       {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}},
      {"run-length grey, top-left",
       header(11, 2, 2, 8, 0x20).s + std::string{char(0x83), 77},
       {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
      {"colour map present in a true-colour file is skipped",
       header(2, 2, 1, 24, 0, 1, 0, 1, 24).s + std::string{99, 99, 99} +
           std::string{1, 2, 3, 4, 5, 6},
       {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("t.tga", c.file);
    Image image;
    ASSERT_EQ(load(dir.file("t.tga"), image), 0);
    // image_rgb gives rows top first, as the expected vectors are written.
    EXPECT_EQ(image_rgb(image.record).pixels, c.rgb);
  }
  // Entries below the first map index are black; the size counts them.
  dir.write("t.tga", cases[0].file);
  Image image;
  ASSERT_EQ(load(dir.file("t.tga"), image), 0);
  EXPECT_EQ(image->palette_size, 4u);
  EXPECT_EQ(image->palette[0] | image->palette[1] | image->palette[2], 0);
}

TEST(TgaRead, RefusedVariants) {
  glint::test::TempDir dir;
  const std::pair<const char*, std::string> cases[] = {
      {"type 0", header(0, 2, 2, 8).s},
      {"type 4", header(4, 2, 2, 8).s},
      {"type 8", header(8, 2, 2, 8).s},
      {"type 12", header(12, 2, 2, 8).s},
      {"type 32 (compressed by other means)", header(32, 2, 2, 8).s},
      {"depth 15", header(2, 2, 2, 15).s},
      {"depth 8 true colour", header(2, 2, 2, 8).s},
      {"16-bit indices", header(1, 2, 2, 16, 0, 1, 0, 2, 24).s},
      {"interleaved", header(2, 2, 2, 24, 0x40).s},
      {"zero width", header(2, 0, 2, 24).s},
      {"zero height", header(2, 2, 0, 24).s},
      {"width 32768", header(2, 32768, 2, 24).s},
      {"colour map type 2", header(1, 2, 2, 8, 0, 2, 0, 2, 24).s},
      {"colour map of 8-bit entries", header(1, 2, 2, 8, 0, 1, 0, 2, 8).s},
      {"short header", header(2, 2, 2, 24).s.substr(0, 17)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // 64 filler bytes follow each header except the short one, so any refusal comes from the
    // header fields rather than from missing data.
    dir.write("bad.tga", bytes + (std::string(name) == "short header" ? "" : std::string(64, 1)));
    TgaInfo info{};
    EXPECT_EQ(tgainfo(dir.file("bad.tga").c_str(), &info), ORX_IMAGE_TGA_VARIANT);
    Image image(2, 2, 24);
    EXPECT_EQ(loadtga(dir.file("bad.tga").c_str(), image.get()), ORX_IMAGE_TGA_VARIANT);
  }
  TgaInfo info{};
  // A file that cannot be opened is reported as CANNOT_READ, not as a variant.
  EXPECT_EQ(tgainfo(dir.file("missing.tga").c_str(), &info), ORX_IMAGE_CANNOT_READ);
}

TEST(TgaRead, ImageOfTheWrongDepthIsRefused) {
  glint::test::TempDir dir;
  dir.write("rgb.tga", header(2, 1, 1, 24).s + std::string{1, 2, 3});
  dir.write("grey.tga", header(3, 1, 1, 8).s + std::string{1});
  // Each file loads only into its own kind: RGB into 24 bits and grey into 8 bits. The 8-, 16- and
  // 1-bit images here all give BAD_BITS.
  Image i8(1, 1, 8), i24(1, 1, 24), i16(1, 1, 16), i1(1, 1, 1);
  EXPECT_EQ(loadtga(dir.file("rgb.tga").c_str(), i8.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadtga(dir.file("grey.tga").c_str(), i24.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadtga(dir.file("rgb.tga").c_str(), i16.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(loadtga(dir.file("grey.tga").c_str(), i1.get()), ORX_IMAGE_BAD_BITS);
}

TEST(TgaRead, TruncatedDataAndSmallerAreas) {
  glint::test::TempDir dir;
  // Copies the rows top first. The pixel buffer keeps row y at height - 1 - y, bottom row first.
  auto grey_rows = [](const Image& image) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < image.record.header->height; ++y) {
      const uint8_t* r =
          image.record.pixels + (image.record.header->height - 1 - y) * image.record.pitch;
      rows.emplace_back(r, r + image.record.header->width);
    }
    return rows;
  };
  using Rows = std::vector<std::vector<uint8_t>>;
  // Bottom-left 3 x 3 grey cut in the middle row: the bottom row and the
  // start of the middle one load, the top row keeps what it had.
  dir.write("raw.tga", header(3, 3, 3, 8).s + std::string{1, 2, 3, 4});
  Image raw(3, 3, 8);
  // Prefilling with 0x55 shows which rows the load never wrote.
  std::memset(raw->pixels, 0x55, size_t(raw->pitch) * 3);
  ASSERT_EQ(loadtga(dir.file("raw.tga").c_str(), raw.get()), 0);
  // The cut middle row gets 4 followed by zeros, while the top row, which the data never reached,
  // keeps 0x55.
  EXPECT_EQ(grey_rows(raw), (Rows{{0x55, 0x55, 0x55}, {4, 0, 0}, {1, 2, 3}}));

  // A run packet of 128 in a 2 x 2 picture stops at the picture's end; a
  // run packet without its pixel is ignored.
  dir.write("rle.tga", header(11, 2, 2, 8).s + std::string{char(0xFF), 9});
  Image rle(2, 2, 8);
  ASSERT_EQ(loadtga(dir.file("rle.tga").c_str(), rle.get()), 0);
  EXPECT_EQ(grey_rows(rle), (Rows{{9, 9}, {9, 9}}));
  // 0x80 is a run of one 24-bit pixel, yet only 2 of its 3 bytes follow. The load still returns 0.
  dir.write("cut.tga", header(10, 2, 2, 24).s + std::string{char(0x80), 1, 2});
  Image cut(2, 2, 24);
  EXPECT_EQ(loadtga(dir.file("cut.tga").c_str(), cut.get()), 0);

  // A bottom-left file taller and wider than the area: its top-left corner
  // lands at the area's top-left corner.
  dir.write("big.tga", header(3, 3, 3, 8).s + std::string{7, 8, 9, 4, 5, 6, 1, 2, 3});
  Image area(4, 3, 8);
  area->left = 1, area->top = 1, area->right = 2, area->bottom = 2;
  ASSERT_EQ(loadtga(dir.file("big.tga").c_str(), area.get()), 0);
  EXPECT_EQ(grey_rows(area), (Rows{{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 4, 5, 0}}));
  // The same picture run-length coded and top-left.
  dir.write("big.tga", header(11, 3, 3, 8, 0x20).s + std::string{8, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Image area2(4, 3, 8);
  area2->left = 1, area2->top = 1, area2->right = 2, area2->bottom = 2;
  ASSERT_EQ(loadtga(dir.file("big.tga").c_str(), area2.get()), 0);
  EXPECT_EQ(grey_rows(area2), (Rows{{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 4, 5, 0}}));
}

}  // namespace
