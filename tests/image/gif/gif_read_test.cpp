// GIF reading: files from independent encoders compared pixel for pixel with
// an independent decoder, and hand-made files for the structures and LZW
// streams those encoders do not produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "gif_fixtures.h"
#include "image/pcx_tga_support.h"
#include "support/temp_dir.h"

using namespace pcxtga_test;
using namespace gif_test;

namespace {

// Loads a GIF the way a caller does: information, allocation, load.
int load(const std::string& name, Image& image, GifInfo* info_out = nullptr) {
  GifInfo info{};
  if (const int rc = gifinfo(name.c_str(), &info)) return rc;
  if (info_out) *info_out = info;
  if (info.width == 0) return ORX_IMAGE_NOT_GIF;
  if (const int rc = allocimage(image.get(), info.width, info.height, info.image_bits)) return rc;
  return loadgif(name.c_str(), image.get());
}

struct OracleCase {
  const char* name;
  int width, height, colours;
  const char* command;  // %s in, %s out
  int image_bits;
  bool interlaced;
};

constexpr OracleCase kOracleCases[] = {
    {"two colours, netpbm", 61, 7, 2, "pamtogif %s > %s", 1, false},
    {"sixteen colours, netpbm", 33, 19, 16, "pamtogif %s > %s", 8, false},
    {"many colours, netpbm", 300, 41, 250, "pamtogif %s > %s", 8, false},
    {"interlaced, netpbm", 37, 23, 40, "pamtogif -interlace %s > %s", 8, true},
    {"interlaced, ImageMagick", 45, 17, 60, "convert %s -interlace GIF %s", 8, true},
    {"five colours, ImageMagick", 130, 90, 5, "convert %s %s", 8, false},
    {"one row", 200, 1, 30, "pamtogif %s > %s", 8, false},
};

TEST(GifRead, MatchesIndependentDecoder) {
  if (!have_tool("pamtogif") || !have_tool("giftopnm") || !have_tool("convert"))
    GTEST_SKIP() << "netpbm or ImageMagick missing";
  glint::test::TempDir dir;
  unsigned seed = 1;
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    dir.write("in.ppm", ppm(random_picture(c.width, c.height, c.colours, seed++)));
    char command[512];
    std::snprintf(command, sizeof command, c.command, dir.file("in.ppm").c_str(),
                  dir.file("out.gif").c_str());
    ASSERT_TRUE(run(command));
    const Rgb expected = parse_pnm(capture("giftopnm " + dir.file("out.gif")));
    ASSERT_GT(expected.width, 0);
    Image image;
    GifInfo info{};
    ASSERT_EQ(load(dir.file("out.gif"), image, &info), 0);
    EXPECT_EQ(info.image_bits, c.image_bits);
    EXPECT_EQ(info.interlaced, c.interlaced ? 1 : 0);
    EXPECT_EQ(image_rgb(image.record), expected);
  }
}

TEST(GifRead, InformationRecordOfHandMadeFiles) {
  glint::test::TempDir dir;
  const std::vector<uint8_t> pixels(6, 1);
  struct Case {
    const char* name;
    std::string bytes;
    GifInfo want;
  } cases[] = {
      {"transparent 5 from the control extension, after a comment and a loop",
       Builder{}
           .header(3, 2, 16)
           .comment("hello")
           .loop(0)
           .control(0, 10, 5)
           .image(0, 0, 3, 2, 4, root_codes(pixels, 4, true, true))
           .trailer()
           .s,
       {3, 2, 8, 4, 5, 0, 4, 89, 8}},
      {"87a without control: no transparency",
       Builder{}
           .header(3, 2, 2, "87a")
           .image(0, 0, 3, 2, 2, root_codes(pixels, 2, true, true))
           .trailer()
           .s,
       {3, 2, 8, 1, -1, 0, 2, 87, 1}},
      {"a local table decides the bits",
       Builder{}
           .header(3, 2, 2)
           .image(0, 0, 3, 2, 8, root_codes(pixels, 8, true, true), true, 256)
           .trailer()
           .s,
       {3, 2, 8, 8, -1, 1, 8, 89, 8}},
      {"a trailer before any image: an empty record",
       Builder{}.header(3, 2, 4).trailer().s,
       {0, 0, 8, 0, -1, 0, 0, 89, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("t.gif", c.bytes);
    GifInfo info{};
    ASSERT_EQ(gifinfo(dir.file("t.gif").c_str(), &info), 0);
    EXPECT_EQ(std::memcmp(&info, &c.want, sizeof info), 0)
        << info.width << " " << info.height << " " << info.colour_resolution << " "
        << info.table_bits << " " << info.transparent << " " << info.interlaced << " "
        << info.code_size << " " << info.version << " " << info.image_bits;
  }
  dir.write("empty.gif", cases[3].bytes);
  Image image(4, 4, 8);
  EXPECT_EQ(loadgif(dir.file("empty.gif").c_str(), image.get()), ORX_IMAGE_NOT_GIF);
  dir.write("bad.gif", "GIX89a");
  GifInfo info{};
  EXPECT_EQ(gifinfo(dir.file("bad.gif").c_str(), &info), ORX_IMAGE_NOT_GIF);
  EXPECT_EQ(gifinfo(dir.file("missing.gif").c_str(), &info), ORX_IMAGE_CANNOT_READ);
}

// The indices of an 8-bit image's area, rows top first.
std::vector<uint8_t> indices(const ImageRecord& image) {
  std::vector<uint8_t> out;
  for (int y = image.top; y <= image.bottom; ++y) {
    const uint8_t* row = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch;
    out.insert(out.end(), row + image.left, row + image.right + 1);
  }
  return out;
}

TEST(GifRead, LzwStreams) {
  glint::test::TempDir dir;
  // 5000 pixels of root codes fill the dictionary after 4094 codes.
  std::vector<uint8_t> many(5000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = uint8_t(i * 7 % 16);
  std::vector<Code> no_clear = root_codes(many, 4, false, true);
  std::vector<Code> with_clear = root_codes(many, 4, true, true);
  std::vector<Code> no_end = root_codes(many, 4, false, false);
  // Code 18 (the first free entry) right after the clear is undefined; so
  // is a code beyond the next free entry later on.
  std::vector<Code> undefined_first{{16, 5}, {18, 5}};
  std::vector<Code> beyond_next = root_codes({1, 2, 3}, 4, true, false);
  beyond_next.push_back({25, 5});
  std::vector<Code> cut_short = root_codes(many, 4, false, false);
  cut_short.resize(cut_short.size() / 2);
  std::vector<Code> early_end{{16, 5}, {1, 5}, {17, 5}};
  struct Case {
    const char* name;
    std::vector<Code> codes;
    int want;
    bool pixels_exact;  // every pixel as in `many`
  } cases[] = {
      {"clear when full", with_clear, 0, true},
      {"full dictionary without a clear goes on at 12 bits", no_clear, 0, true},
      {"no end code after the last pixel", no_end, 0, true},
      {"undefined code after a clear", undefined_first, ORX_IMAGE_BAD_LZW, false},
      {"code beyond the next free entry", beyond_next, ORX_IMAGE_BAD_LZW, false},
      {"data ends before the image", cut_short, ORX_IMAGE_BAD_LZW, false},
      {"end code before the image is complete", early_end, ORX_IMAGE_BAD_LZW, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("t.gif", Builder{}.header(100, 50, 16).image(0, 0, 100, 50, 4, c.codes).trailer().s);
    Image image(100, 50, 8);
    EXPECT_EQ(loadgif(dir.file("t.gif").c_str(), image.get()), c.want);
    if (c.pixels_exact) {
      EXPECT_EQ(indices(image.record), many);
    }
  }
  // A file cut inside the image data still loads the pixels that are there.
  {
    const std::string whole =
        Builder{}.header(100, 50, 16).image(0, 0, 100, 50, 4, with_clear).trailer().s;
    dir.write("cut.gif", whole.substr(0, whole.size() / 2));
    GifInfo info{};
    ASSERT_EQ(gifinfo(dir.file("cut.gif").c_str(), &info), 0);
    EXPECT_EQ(info.width, 100);
    Image image(100, 50, 8);
    EXPECT_EQ(loadgif(dir.file("cut.gif").c_str(), image.get()), ORX_IMAGE_BAD_LZW);
    const std::vector<uint8_t> got = indices(image.record);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, many.begin()));
    EXPECT_EQ(got.back(), 0);
  }
  // A string longer than what is left of the image is cut at the image.
  std::vector<Code> overlong{{4, 3}, {1, 3}, {1, 3}, {6, 3}, {8, 4}};
  dir.write("t.gif", Builder{}.header(3, 2, 4).image(0, 0, 3, 2, 2, overlong).trailer().s);
  Image image(3, 2, 8);
  EXPECT_EQ(loadgif(dir.file("t.gif").c_str(), image.get()), 0);
  EXPECT_EQ(indices(image.record), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1}));
}

TEST(GifRead, InterlacedRowsGoToTheirPasses) {
  glint::test::TempDir dir;
  // Stored row r holds the value r; 16 rows of 2 pixels.
  std::vector<uint8_t> stored;
  for (int r = 0; r < 16; ++r) stored.insert(stored.end(), {uint8_t(r), uint8_t(r)});
  dir.write("i.gif", Builder{}
                         .header(2, 16, 16)
                         .image(0, 0, 2, 16, 4, root_codes(stored, 4, true, true), true)
                         .trailer()
                         .s);
  Image image(2, 16, 8);
  ASSERT_EQ(loadgif(dir.file("i.gif").c_str(), image.get()), 0);
  const std::vector<uint8_t> got = indices(image.record);
  // Display row of each stored row: 0, 8 | 4, 12 | 2, 6, 10, 14 | odd rows.
  constexpr int kDisplay[16] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  for (int r = 0; r < 16; ++r) EXPECT_EQ(got[size_t(kDisplay[r]) * 2], r) << "stored row " << r;
}

TEST(GifRead, AreaPaletteAndDepths) {
  glint::test::TempDir dir;
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 12; ++i) pixels.push_back(uint8_t(i % 4));
  const std::string four =
      Builder{}.header(4, 3, 4).image(0, 0, 4, 3, 2, root_codes(pixels, 2, true, true)).trailer().s;
  dir.write("four.gif", four);
  // The file's top-left lands at the area's top-left; only the area is filled.
  Image image(10, 10, 8);
  image->left = 5, image->top = 8, image->right = 7, image->bottom = 9;
  ASSERT_EQ(loadgif(dir.file("four.gif").c_str(), image.get()), 0);
  EXPECT_EQ(indices(image.record), (std::vector<uint8_t>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(image->palette_size, 4u);
  EXPECT_EQ(image->palette[4 * 3 + 2], 3);    // red of entry 3
  EXPECT_EQ(image->palette[4 * 3 + 0], 252);  // blue
  EXPECT_EQ(image->flags & ORX_IMAGE_GREY, 0u);

  Image rgb(4, 3, 24);
  EXPECT_EQ(loadgif(dir.file("four.gif").c_str(), rgb.get()), ORX_IMAGE_BAD_BITS);

  // A 1-bit image never receives more than 2 palette entries.
  Image mono(4, 3, 1);
  ASSERT_EQ(loadgif(dir.file("four.gif").c_str(), mono.get()), 0);
  EXPECT_EQ(mono->palette_size, 2u);

  // No colour table at all: the grey ramp, flagged grey.
  dir.write("none.gif", Builder{}
                            .header(4, 3, 0)
                            .image(0, 0, 4, 3, 2, root_codes(pixels, 2, true, true))
                            .trailer()
                            .s);
  Image grey(4, 3, 8);
  ASSERT_EQ(loadgif(dir.file("none.gif").c_str(), grey.get()), 0);
  EXPECT_EQ(grey->palette_size, 256u);
  EXPECT_NE(grey->flags & ORX_IMAGE_GREY, 0u);

  // A code size of 9 is refused.
  dir.write("nine.gif", Builder{}.header(4, 3, 4).image(0, 0, 4, 3, 9, {{512, 10}}).trailer().s);
  Image nine(4, 3, 8);
  EXPECT_EQ(loadgif(dir.file("nine.gif").c_str(), nine.get()), ORX_IMAGE_NOT_GIF);
}

TEST(GifRead, AnimationInformation) {
  glint::test::TempDir dir;
  const std::vector<uint8_t> pixels(4, 1);
  Builder b;
  b.header(2, 2, 4).loop(3);
  for (int i = 0; i < 3; ++i)
    b.control(1, 5, -1).image(0, 0, 2, 2, 2, root_codes(pixels, 2, true, true));
  dir.write("a.gif", b.trailer().s);
  GifAnimationInfo info{};
  ASSERT_EQ(gifanimationinfo(dir.file("a.gif").c_str(), &info), 0);
  EXPECT_EQ(info.images, 3);
  EXPECT_EQ(info.loop_count, 3);
  EXPECT_EQ(info.screen_width, 2);
}

// Image counts are the images the file holds: 1,000 one-pixel images on a
// 4096 x 4096 screen (23 bytes each, a legitimate 23 KB file) are 1,000;
// the same file cut in two holds the images before the cut.
TEST(GifRead, ImageCountsAreTheImagesThere) {
  glint::test::TempDir dir;
  Builder b;
  b.header(4096, 4096, 2);
  const size_t first = b.s.size();
  for (int i = 0; i < 1000; ++i)
    b.control(1, 4, -1).image(unsigned(i), unsigned(i), 1, 1, 2, root_codes({1}, 2, true, true));
  const size_t per_image = (b.s.size() - first) / 1000;
  EXPECT_EQ(per_image, 23u);
  dir.write("many.gif", b.trailer().s);
  GifAnimationInfo info{};
  ASSERT_EQ(gifanimationinfo(dir.file("many.gif").c_str(), &info), 0);
  EXPECT_EQ(info.images, 1000);
  EXPECT_EQ(info.screen_width, 4096);
  // Cut inside image 401's descriptor: 400 images; inside its data: 401,
  // the last one partial (its pixels as far as they go).
  dir.write("cut.gif", b.s.substr(0, first + 400 * per_image + 12));
  ASSERT_EQ(gifanimationinfo(dir.file("cut.gif").c_str(), &info), 0);
  EXPECT_EQ(info.images, 400);
  dir.write("cut.gif", b.s.substr(0, first + 400 * per_image + 20));
  ASSERT_EQ(gifanimationinfo(dir.file("cut.gif").c_str(), &info), 0);
  EXPECT_EQ(info.images, 401);
}

}  // namespace

namespace {

// A file built by giflib's gifbuild from text: a comment, a loop, a control
// extension with transparency, an interlaced image with a local table.
TEST(GifRead, StructuresFromGifbuild) {
  if (!have_tool("gifbuild") || !have_tool("giftopnm")) GTEST_SKIP() << "giflib tools missing";
  glint::test::TempDir dir;
  const std::string name = dir.file("b.gif");
  ASSERT_TRUE(run(std::string("gifbuild ") + GLINT_SOURCE_DIR +
                  "/tests/image/data/gifbuild_structure.txt > " + name));
  GifInfo info{};
  Image image;
  ASSERT_EQ(load(name, image, &info), 0);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.colour_resolution, 2);
  EXPECT_EQ(info.table_bits, 3);
  EXPECT_EQ(info.transparent, 2);
  EXPECT_EQ(info.interlaced, 1);
  EXPECT_EQ(info.version, 89);
  EXPECT_EQ(image_rgb(image.record), parse_pnm(capture("giftopnm " + name)));
  GifAnimationInfo animation{};
  ASSERT_EQ(gifanimationinfo(name.c_str(), &animation), 0);
  EXPECT_EQ(animation.loop_count, 5);
  EXPECT_EQ(animation.screen_width, 5);
}

}  // namespace
