// TIFF through the media input: every page is a frame, chosen by its
// page-number tag before its position; alpha of an extra sample; refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/tiff/tiff.h"
#include "media/gfile_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

// A solid 24-bit page of one colour (0xRRGGBB), `w` x `h`.
void write_page(const std::string& name, uint32_t rgb, int32_t w, int32_t h, int page) {
  ImageRecord image{};
  ASSERT_EQ(allocimage(&image, w, h, 24), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.pixels + int64_t(y) * image.pitch + 3 * x;
      p[0] = uint8_t(rgb);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb >> 16);
    }
  ASSERT_EQ(writetif(name.c_str(), &image, 1, page), 0);
  freeimage(&image);
}

TEST(TiffSource, PagesAreFramesByNumberThenPosition) {
  glint::test::TempDir dir;
  const std::string name = dir.file("pages.tif");
  write_page(name, 0xFF0000, 12, 10, -1);  // position 0, no number
  write_page(name, 0x00FF00, 12, 10, 2);   // position 1, number 2
  write_page(name, 0x0000FF, 8, 6, 1);     // position 2, number 1, smaller
  GFile* g = test::open_simple(name);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_TIF));
  EXPECT_STREQ(g->kind_name, "TIF still image");
  EXPECT_EQ(g->source_width, 12u);
  EXPECT_EQ(g->source_height, 10u);
  EXPECT_EQ(g->source_frame_count, 3u);
  EXPECT_EQ(g->output_frame_count, 3u);
  // Frame 0: position 0; frame 1: number 1; frame 2: number 2.
  const uint32_t expected[3] = {0xFF0000, 0x0000FF, 0x00FF00};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(test::get(g));
    EXPECT_EQ(test::pixel32(g, 0, 0) & 0xFFFFFF, expected[f]);
    EXPECT_EQ(test::pixel32(g, 7, 5) & 0xFFFFFF, expected[f]);
  }
  GFileClose(g);
}

TEST(TiffSource, OrxInfoReportsThePages) {
  const char* orx = std::getenv("GLINT_ORX");
  if (!orx) GTEST_SKIP() << "GLINT_ORX is not set";
  glint::test::TempDir dir;
  const std::string name = dir.file("three.tif");
  write_page(name, 0x102030, 5, 4, -1);
  write_page(name, 0x405060, 5, 4, 1);
  write_page(name, 0x708090, 5, 4, 2);
  std::string out;
  FILE* pipe = popen((std::string(orx) + " info " + name + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("kind: TIF still image\n"), std::string::npos) << out;
  EXPECT_NE(out.find("frames: 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pages: 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bits: 24\n"), std::string::npos) << out;
}

TEST(TiffSource, AlphaSampleAndSeparatedColour) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  glint::test::TempDir dir;
  const std::string rgba = dir.file("a.tif"), cmyk = dir.file("c.tif");
  ASSERT_EQ(
      std::system(
          ("convert -size 6x4 xc:'rgba(255,0,0,0.5)' -depth 8 -compress none " + rgba).c_str()),
      0);
  ASSERT_EQ(std::system(("convert -size 6x4 xc:red -colorspace CMYK " + cmyk).c_str()), 0);
  GFile* g = test::open_simple(rgba, GFILE_ALPHA);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_TIF));
  EXPECT_EQ(g->has_alpha, 1u);
  ASSERT_TRUE(test::get(g));
  const uint32_t p = test::pixel32(g, 3, 2);
  EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
  EXPECT_NEAR(double(p >> 24), 128.0, 1.0);
  GFileClose(g);
  // A separated (CMYK) picture shows the colour its inks make.
  g = test::open_simple(cmyk);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_TIF));
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::pixel32(g, 5, 3) & 0xFFFFFF, 0xFF0000u);
  GFileClose(g);
}

// 16-bit grey pages are rounded to 8 bits, not cut to their high bytes;
// a picture stored on its side opens at the size it is shown.
TEST(TiffSource, SixteenBitGreyRoundsAndSidewaysPagesTurn) {
  glint::test::TempDir dir;
  const std::string grey = dir.file("g16.tif");
  ImageRecord image{};
  ASSERT_EQ(allocimage(&image, 5, 3, 16), 0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      // 0xFF00 is 254.5 x 257: 254 rounded, 255 by its high byte; 0x00FF is 1.
      const uint16_t v = x < 3 ? 0xFF00 : 0x00FF;
      image.pixels[int64_t(y) * image.pitch + 2 * x] = uint8_t(v);
      image.pixels[int64_t(y) * image.pitch + 2 * x + 1] = uint8_t(v >> 8);
    }
  ASSERT_EQ(writetif(grey.c_str(), &image, 0, -1), 0);
  freeimage(&image);
  GFile* g = test::open_simple(grey);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::pixel32(g, 0, 0) & 0xFFFFFF, 0xFEFEFEu);
  EXPECT_EQ(test::pixel32(g, 4, 2) & 0xFFFFFF, 0x010101u);
  GFileClose(g);

  if (std::system("command -v tiffset >/dev/null 2>&1") != 0) GTEST_SKIP() << "tiffset missing";
  const std::string side = dir.file("side.tif");
  write_page(side, 0x00FF00, 12, 10, -1);
  ASSERT_EQ(std::system(("tiffset -s 274 6 " + side + " >/dev/null").c_str()), 0);
  g = test::open_simple(side);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->source_width, 10u);
  EXPECT_EQ(g->source_height, 12u);
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::pixel32(g, 9, 11) & 0xFFFFFF, 0x00FF00u);
  GFileClose(g);
}

}  // namespace
}  // namespace media
