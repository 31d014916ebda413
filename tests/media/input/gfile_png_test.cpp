// PNG stills through the media input: kind, pixels against netpbm, the
// default extension, alpha when it is wanted, and the still-image size limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/gfile_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

// Runs command -v through the shell and counts the tool as present when that exits with status 0.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(GFilePng, PalettedAndTrueColourFilesDeliverNetpbmsPixels) {
  if (!have("convert") || !have("pngtopam")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  glint::test::TempDir dir;
  // True colour, a 100-colour palette and interlaced true colour each go through the same checks.
  for (const char* make : {"PNG24:", "-colors 100 PNG8:", "-interlace PNG PNG24:"}) {
    SCOPED_TRACE(make);
    ASSERT_EQ(std::system(("convert -seed 5 -size 31x17 plasma:fractal " + std::string(make) +
                           dir.file("p.png"))
                              .c_str()),
              0);
    // pngtopam followed by ppmtoppm turns the PNG into the PPM reference that the frame is
    // compared against.
    ASSERT_EQ(std::system(("pngtopam " + dir.file("p.png") + " | ppmtoppm > " +
                           dir.file("want.ppm") + " 2>/dev/null")
                              .c_str()),
              0);
    const glint::test::RgbPicture want = glint::test::parse_pnm(dir.read("want.ppm"));
    ASSERT_FALSE(want.pixels.empty());
    // Without an extension the PNG reader tries its own.
    GFile* g = test::open_simple(dir.file("p"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_PNG));
    EXPECT_STREQ(g->kind_name, "PNG still image");
    EXPECT_EQ(g->canvas_width, uint32_t(want.width));
    ASSERT_TRUE(test::get(g));
    EXPECT_EQ(test::frame_difference(g, want), "");
    GFileClose(g);
  }
}

TEST(GFilePng, AlphaWhenAlphaIsWanted) {
  if (!have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  glint::test::TempDir dir;
  ASSERT_EQ(
      std::system(("convert -size 5x4 xc:'rgba(10,20,30,0.4)' PNG32:" + dir.file("a.png")).c_str()),
      0);
  ASSERT_EQ(std::system(("convert -size 5x4 xc:'rgba(90,90,90,0.2)' -define png:color-type=4 " +
                         dir.file("ga.png"))
                            .c_str()),
            0);
  // Alpha sits in the top byte, then red, green and blue. For a.png, 0.4 of 255 is 102 (0x66) over
  // 10, 20, 30. The grey-with-alpha file gives 0x33 (0.2 of 255 is 51) over three 0x5A (90).
  // Without GFILE_ALPHA the top byte is 0.
  struct Case {
    const char* file;
    uint32_t with_alpha, without;
  } cases[] = {{"a.png", 0x660A141Eu, 0x000A141Eu}, {"ga.png", 0x335A5A5Au, 0x005A5A5Au}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GFile* g = test::open_simple(dir.file(c.file), GFILE_ALPHA);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->has_alpha, 1u);
    ASSERT_TRUE(test::get(g));
    EXPECT_EQ(test::pixel32(g, 4, 3), c.with_alpha);
    GFileClose(g);
    g = test::open_simple(dir.file(c.file));
    ASSERT_NE(g, nullptr);
    // The same file reports no alpha when GFILE_ALPHA is not asked for.
    EXPECT_EQ(g->has_alpha, 0u);
    ASSERT_TRUE(test::get(g));
    EXPECT_EQ(test::pixel32(g, 4, 3), c.without);
    GFileClose(g);
  }
}

// Stills once stopped at 4,096 pixels a side; now the library's limits
// (65,535 a side, 2^28 pixels) apply.
TEST(GFilePng, StillsOverFourThousandPixelsOpen) {
  if (!have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  glint::test::TempDir dir;
  // 5000 pixels wide is beyond the old limit of 4,096 a side.
  ASSERT_EQ(std::system(("convert -size 5000x10 xc:red PNG24:" + dir.file("wide.png")).c_str()), 0);
  GFile* g = test::open_simple(dir.file("wide.png"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->canvas_width, 5000u);
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(GFileFrameDamage(g, nullptr, 0), uint32_t(GFILE_DAMAGE_NONE));
  // The last pixel, column 4999 of row 9, is read to show that the whole width was decoded as red.
  EXPECT_EQ(test::pixel32(g, 4999, 9), 0xFF0000u);
  GFileClose(g);
}

}  // namespace
}  // namespace media
