// JPEG stills through the media input: kind, pixels against djpeg, the
// default extension, the two cases the JPEG reader leaves to others (files
// of 1,500,000 bytes or more, and movie extensions), and a 12-bit picture
// refused by name beside an arithmetic-coded one that opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/gfile_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(GFileJpeg, OpensAsAStillWithTheReferencePixels) {
  if (!have("convert") || !have("cjpeg") || !have("djpeg")) GTEST_SKIP() << "tools missing";
  glint::test::TempDir dir;
  ASSERT_EQ(std::system(("convert -seed 5 -size 37x19 plasma:fractal -depth 8 ppm:- | cjpeg > " +
                         dir.file("p.jpg"))
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("djpeg -dct int -nosmooth -ppm " + dir.file("p.jpg") + " > " +
                         dir.file("want.ppm"))
                            .c_str()),
            0);
  const glint::test::RgbPicture want = glint::test::parse_pnm(dir.read("want.ppm"));
  ASSERT_FALSE(want.pixels.empty());
  // Without an extension the JPEG reader tries its own.
  GFile* g = test::open_simple(dir.file("p"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_JPEG));
  EXPECT_STREQ(g->kind_name, "JPEG still image");
  EXPECT_EQ(g->canvas_width, uint32_t(want.width));
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::frame_difference(g, want), "");
  GFileClose(g);
}

TEST(GFileJpeg, AnyFileSizeOpensAndMovieNamesAreLeftToTheMovieReader) {
  if (!have("convert") || !have("cjpeg")) GTEST_SKIP() << "tools missing";
  glint::test::TempDir dir;
  ASSERT_EQ(
      std::system(("convert -size 8x8 xc:gray ppm:- | cjpeg > " + dir.file("small.jpg")).c_str()),
      0);
  const std::string small = dir.read("small.jpg");
  // The same picture with comment segments after SOI up to 1,500,000 bytes,
  // the size once refused.
  std::string padded = small.substr(0, 2);
  const std::string comment = std::string("\xFF\xFE\xFF\xF0", 4) + std::string(0xFFF0 - 2, 'x');
  while (padded.size() + comment.size() + small.size() - 2 < 1500000) padded += comment;
  padded += std::string("\xFF\xFE", 2);
  const size_t fill = 1500000 - padded.size() - 2 - (small.size() - 2);
  padded += char((fill + 2) >> 8);
  padded += char((fill + 2) & 0xFF);
  padded += std::string(fill, 'y');
  padded += small.substr(2);
  ASSERT_EQ(padded.size(), 1500000u);
  dir.write("big.jpg", padded);
  dir.write("shorter.jpg", padded.substr(0, 2) + padded.substr(2 + comment.size()));
  dir.write("movie.mov", small);

  // A photo's size once sent files to another reader; now only the
  // movie extensions do.
  for (const char* name : {"shorter.jpg", "big.jpg"}) {
    GFile* g = test::open_simple(dir.file(name));
    ASSERT_NE(g, nullptr) << name;
    EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_JPEG)) << name;
    EXPECT_TRUE(test::get(g)) << name;
    EXPECT_EQ(GFileFrameDamage(g, nullptr, 0), uint32_t(GFILE_DAMAGE_NONE)) << name;
    GFileClose(g);
  }
  GFile* g = test::open_simple(dir.file("movie.mov"));
  EXPECT_TRUE(g == nullptr || g->kind != uint32_t(GFILE_KIND_JPEG));
  if (g) GFileClose(g);
}

// A 12-bit picture (SOF1 with precision 12, made by hand: the usual cjpeg
// cannot write one) is refused at open with its precision named, not
// opened as a black frame; an arithmetic-coded one opens with its pixels.
TEST(GFileJpeg, TwelveBitIsRefusedByNameAndArithmeticOpens) {
  glint::test::TempDir dir;
  std::string twelve("\xFF\xD8", 2);
  // SOF1: length 11, precision 12, 16 x 8, one component (id 1, 1x1, table 0).
  twelve += std::string("\xFF\xC1\x00\x0B\x0C\x00\x08\x00\x10\x01\x01\x11\x00", 13);
  twelve += std::string("\xFF\xD9", 2);
  dir.write("deep.jpg", twelve);
  test::messages().clear();
  GFile* g = test::open_simple(dir.file("deep.jpg"), 0, 0, 0, 0, 0, 0, 0, test::collect);
  EXPECT_EQ(g, nullptr);
  ASSERT_FALSE(test::messages().empty());
  EXPECT_EQ(test::messages().back(),
            "2:" + dir.file("deep.jpg") + ": JPEG with 12-bit samples is not supported");
  if (g) GFileClose(g);

  if (!have("convert") || !have("cjpeg") || !have("djpeg")) GTEST_SKIP() << "tools missing";
  if (std::system(("convert -seed 5 -size 37x19 plasma:fractal -depth 8 ppm:- | cjpeg "
                   "-arithmetic -progressive > " +
                   dir.file("a.jpg") + " 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "cjpeg without arithmetic coding";
  ASSERT_EQ(std::system(("djpeg -dct int -nosmooth -ppm " + dir.file("a.jpg") + " > " +
                         dir.file("want.ppm"))
                            .c_str()),
            0);
  g = test::open_simple(dir.file("a.jpg"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_JPEG));
  ASSERT_TRUE(test::get(g));
  EXPECT_EQ(test::frame_difference(g, glint::test::parse_pnm(dir.read("want.ppm"))), "");
  EXPECT_EQ(GFileFrameDamage(g, nullptr, 0), uint32_t(GFILE_DAMAGE_NONE));
  GFileClose(g);
}

}  // namespace
}  // namespace media
