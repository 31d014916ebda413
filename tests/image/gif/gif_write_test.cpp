// GIF writing: our files read by independent tools (giftext for structure,
// giftopnm for pixels), the table rules, the grey rule, failures, and the
// animated writer read back by ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/gif/gif_writer.h"
#include "image/pcx_tga_support.h"
#include "support/temp_dir.h"

using namespace pcxtga_test;

namespace {

// Fills pixels with indices below `colours`: about a quarter are random, and the rest follow x / 9
// + y so that runs and repeats appear. An 8-bit image gets one byte per pixel; any other depth is
// treated as 1 bit, packed from the high bit down. Only bits for nonzero values are set, so a
// buffer that does not start at zero keeps its old bits. For example, with colours 2, x 20 and y
// 3, the value is (2 + 3) % 2 = 1, which sets 0x08 in byte 2.
void fill_random(ImageRecord& image, uint32_t colours, unsigned seed) {
  std::mt19937 rng(seed);
  const int bits = image.header->bit_count;
  for (int y = 0; y < image.header->height; ++y) {
    uint8_t* row = image.pixels + int64_t(y) * image.pitch;
    for (int x = 0; x < image.header->width; ++x) {
      // The first draw decides between random and patterned; a second draw happens only for the
      // random case, so the pixel sequence depends on both.
      const uint32_t v = (rng() % 4 == 0 ? rng() : uint32_t(x / 9 + y)) % colours;
      if (bits == 8) {
        row[x] = uint8_t(v);
      } else if (v) {
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
}

// Each palette entry takes four bytes, and the fourth is always zero. Clearing the flags drops the
// grey flag that allocation sets, so the writer treats this palette as coloured. Entries past
// `entries` keep whatever they held.
void colour_palette(ImageRecord& image, uint32_t entries, unsigned seed) {
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < entries * 4; ++i) image.palette[i] = i % 4 == 3 ? 0 : uint8_t(rng());
  image.palette_size = entries;
  image.flags = 0;
}

// Each case checks the written file three ways: giftext for bit depth and normal termination,
// giftopnm for the pixels, and our own reader for the pixels again.
TEST(GifWrite, IndependentToolsReadTheArea) {
  if (!have_tool("giftopnm") || !have_tool("giftext")) GTEST_SKIP() << "tools missing";
  glint::test::TempDir dir;
  struct Case {
    const char* name;
    int width, height, bits;
    uint32_t colours;
    int left, top, right, bottom;
  } cases[] = {
      {"8 bits, whole", 300, 200, 8, 256, 0, 0, 299, 199},
      {"8 bits, an area", 64, 40, 8, 200, 5, 3, 50, 30},
      {"1 bit, an area not on a byte edge", 70, 9, 1, 2, 3, 1, 66, 8},
      {"long runs over many clears", 1024, 512, 8, 3, 0, 0, 1023, 511},
  };
  unsigned seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(c.width, c.height, c.bits);
    // 1-bit images get 2 entries and 8-bit images get 256, the sizes the table rules below expect.
    colour_palette(image.record, c.bits == 1 ? 2 : 256, seed);
    fill_random(image.record, c.colours, seed++);
    // Corners are inclusive, so 299 is the last column of a 300-wide image.
    image->left = c.left, image->top = c.top, image->right = c.right, image->bottom = c.bottom;
    const std::string name = dir.file("w.gif");
    ASSERT_EQ(writegif(name.c_str(), image.get()), 0);
    const std::string text = capture("giftext " + name);
    EXPECT_NE(text.find(c.bits == 1 ? "BitsPerPixel = 1" : "BitsPerPixel = 8"), std::string::npos)
        << text;
    EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
    EXPECT_EQ(parse_pnm(capture("giftopnm " + name)), image_rgb(image.record));
    // And our own reader gives the same picture back.
    GifInfo info{};
    ASSERT_EQ(gifinfo(name.c_str(), &info), 0);
    // The read-back image is allocated at the size gifinfo reports, just as a caller would.
    Image back(info.width, info.height, info.image_bits);
    ASSERT_EQ(loadgif(name.c_str(), back.get()), 0);
    EXPECT_EQ(image_rgb(back.record), image_rgb(image.record));
  }
}

TEST(GifWrite, TableRules) {
  glint::test::TempDir dir;
  const std::string name = dir.file("t.gif");
  // 16 entries of an 8-bit image: a 256-entry table, zeros past the palette.
  Image image(4, 2, 8);
  colour_palette(image.record, 16, 3);
  // If entries 16 to 255 were copied, the zero check below would see 0xAB bytes.
  std::memset(image->palette + 16 * 4, 0xAB, 240 * 4);  // must not be written
  ASSERT_EQ(writegif(name.c_str(), image.get()), 0);
  std::string bytes = dir.read("t.gif");
  // Guards the fixed offsets below: a 13-byte header plus a 256 × 3 = 768-byte table.
  ASSERT_GT(bytes.size(), 13u + 768);
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  // 0xF7 is a global table (bit 7), colour resolution 7 and table size 7, so 2^(7+1) = 256
  // entries.
  EXPECT_EQ(uint8_t(bytes[10]), 0xF7);
  // The file stores each entry as R, G, B and the record stores B, G, R, so the file's third byte
  // matches palette[0].
  EXPECT_EQ(uint8_t(bytes[13 + 2]), image->palette[0]);  // blue of entry 0
  // 13 + 16 × 3 = 61 is where the 240 unused entries start, and 240 × 3 = 720 bytes must be zero.
  EXPECT_EQ(bytes.substr(13 + 48, 720), std::string(720, '\0'));
  // The image descriptor is 10 bytes long, so the next byte is the minimum code size.
  EXPECT_EQ(uint8_t(bytes[13 + 768 + 10]), 8);  // LZW minimum code size

  // A 1-bit image: a 2-entry table and code size 2.
  Image mono(9, 3, 1);
  ASSERT_EQ(writegif(name.c_str(), mono.get()), 0);
  bytes = dir.read("t.gif");
  // 0x80 is a table with size field 0, so 2 entries, which takes 6 bytes before the descriptor.
  EXPECT_EQ(uint8_t(bytes[10]), 0x80);
  EXPECT_EQ(uint8_t(bytes[13 + 6 + 10]), 2);
}

TEST(GifWrite, GreyImagesAreWrittenWithTheirGreyValues) {
  if (!have_tool("giftopnm")) GTEST_SKIP() << "giftopnm missing";
  glint::test::TempDir dir;
  // A 16-entry ramp from a 4-bit file: indices 0..15 stand for 0..255.
  Image image(16, 1, 8);
  for (int i = 0; i < 16; ++i) {
    image->pixels[i] = uint8_t(i);
    // The entries are i × 17, so entry 15 is 255 and index 15 must come out white.
    std::memset(image->palette + 4 * i, i * 17, 3);
  }
  image->palette_size = 16;
  image->flags = ORX_IMAGE_GREY;
  const std::string name = dir.file("g.gif");
  ASSERT_EQ(writegif(name.c_str(), image.get()), 0);
  const Rgb got = parse_pnm(capture("giftopnm " + name));
  ASSERT_EQ(got.width, 16);
  EXPECT_EQ(got, image_rgb(image.record));
  EXPECT_EQ(got.pixels[3 * 15], 255);
  // The grey flag alone does not make a coloured palette grey.
  image->palette[4 * 3 + 2] = 200;
  ASSERT_EQ(writegif(name.c_str(), image.get()), 0);
  EXPECT_EQ(parse_pnm(capture("giftopnm " + name)), image_rgb(image.record));
}

// Each refused call must leave the old file's contents as they were, which the last line checks.
TEST(GifWrite, FailuresLeaveTheOldFile) {
  glint::test::TempDir dir;
  const std::string name = dir.file("old.gif");
  dir.write("old.gif", "old");
  Image rgb(4, 4, 24);
  EXPECT_EQ(writegif(name.c_str(), rgb.get()), ORX_IMAGE_BAD_BITS);
  Image image(4, 4, 8);
  image->palette_size = 257;
  EXPECT_EQ(writegif(name.c_str(), image.get()), ORX_IMAGE_BAD_AREA);
  Image mono(4, 4, 1);
  mono->palette_size = 3;
  EXPECT_EQ(writegif(name.c_str(), mono.get()), ORX_IMAGE_BAD_AREA);
  // Restoring 256 leaves the null palette as the only fault in this call.
  image->palette_size = 256;
  image->palette = nullptr;
  EXPECT_EQ(writegif(name.c_str(), image.get()), ORX_IMAGE_RANGE);
  // Wider than a GIF can hold: the area check already refuses it.
  Image wide(70000, 1, 1);
  EXPECT_EQ(writegif(name.c_str(), wide.get()), ORX_IMAGE_BAD_AREA);
  Image ok(4, 4, 8);
  EXPECT_EQ(writegif(dir.file("missing/x.gif").c_str(), ok.get()), ORX_IMAGE_CANNOT_CREATE);
  EXPECT_EQ(dir.read("old.gif"), "old");
}

TEST(GifWrite, AnimatedFramesAndLocalTables) {
  if (!have_tool("convert")) GTEST_SKIP() << "ImageMagick missing";
  glint::test::TempDir dir;
  constexpr int w = 40, h = 30;
  // Indices are (i / 7 + 13f) % 5, which always fall in 0 to 4 for the five-entry palettes.
  std::vector<std::vector<uint8_t>> pixels(3, std::vector<uint8_t>(w * h));
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < w * h; ++i) pixels[f][i] = uint8_t((i / 7 + f * 13) % 5);
  std::vector<uint8_t> palette_a, palette_b;
  for (int i = 0; i < 5; ++i) {
    // These palettes hold 3 bytes per entry in R, G, B order, unlike the record's 4-byte B, G, R
    // entries.
    palette_a.insert(palette_a.end(), {uint8_t(i * 50), uint8_t(255 - i * 50), 10});
    palette_b.insert(palette_b.end(), {uint8_t(7), uint8_t(i * 60), uint8_t(i * 40)});
  }
  // Frames 0 and 2 share palette_a, so only frame 1 has a different palette.
  const std::vector<uint8_t>* palettes[3] = {&palette_a, &palette_b, &palette_a};
  std::vector<image::GifFrame> frames;
  for (int f = 0; f < 3; ++f)
    frames.push_back({pixels[f].data(), w, h, w, *palettes[f], uint16_t(4 + f)});
  const std::string name = dir.file("a.gif");
  // A last argument of 0 is read back as a loop count of 0.
  ASSERT_EQ(image::write_animated_gif(name.c_str(), frames, 0), 0);
  GifAnimationInfo info{};
  ASSERT_EQ(gifanimationinfo(name.c_str(), &info), 0);
  EXPECT_EQ(info.images, 3);
  EXPECT_EQ(info.loop_count, 0);
  // %T prints each frame's delay, which is 4 + f for frame f.
  EXPECT_EQ(capture("convert " + name + " -format '%T,' info:"), "4,5,6,");
  // Only the frame whose palette differs carries a local table.
  if (have_tool("giftext")) {
    const std::string text = capture("giftext " + name);
    size_t locals = 0;
    // Starting the next search at p + 1 counts each occurrence once.
    for (size_t p = 0; (p = text.find("Image Has Color Map", p)) != std::string::npos; ++p)
      ++locals;
    EXPECT_EQ(locals, 1u) << text;
  }
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    // name[f] selects frame f, and ppm:- sends it to standard output.
    const Rgb got = parse_pnm(capture("convert '" + name + "[" + std::to_string(f) + "]' ppm:-"));
    ASSERT_EQ(got.width, w);
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* e = palettes[f]->data() + 3 * pixels[f][i];
      ASSERT_EQ(got.pixels[3 * i], e[0]) << i;
      ASSERT_EQ(got.pixels[3 * i + 1], e[1]) << i;
      ASSERT_EQ(got.pixels[3 * i + 2], e[2]) << i;
    }
  }
  // An empty frame list is refused with ORX_IMAGE_BAD_AREA.
  EXPECT_EQ(image::write_animated_gif(name.c_str(), {}, 0), ORX_IMAGE_BAD_AREA);
}

}  // namespace
