// orx info names the coding of the pictures as the reader found it: codec
// or compression, bits per sample, colour model or chroma sampling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(OrxInfo, PictureLineNamesTheCoding) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", orx_test::raw_clip(3));
  ASSERT_EQ(run_orx("convert " + dir.file("clip.raw") + " " + dir.file("clip.avi")).status, 0);
  struct Case {
    const char* file;
    const char* make;     // ImageMagick's arguments before the file name; "" made above
    const char* picture;  // a regular expression for the line's value
  } cases[] = {
      {"clip.raw", "", "raw frames, 8-bit palette"},
      {"clip.avi", "", "AVI uncompressed, 8-bit palette"},
      {"sub.jpg", "-size 64x48 gradient:red-blue -sampling-factor 2x2 -quality 90",
       "JPEG baseline, 8-bit, 4:2:0"},
      {"full.jpg", "-size 64x48 gradient:red-blue -sampling-factor 1x1 -interlace JPEG",
       "JPEG progressive, 8-bit, 4:4:4"},
      {"grey.jpg", "-size 64x48 gradient: -colorspace Gray", "JPEG baseline, 8-bit grey"},
      {"deep.tif", "-size 16x16 gradient:red-blue -depth 16 -compress lzw", "TIFF LZW, 16-bit RGB"},
      {"plain.tif", "-size 16x16 xc:gray -depth 8 -type Grayscale -compress none",
       "TIFF uncompressed, 8-bit grey"},
      {"few.png", "-size 16x16 xc:red xc:blue +append -type Palette", "PNG, [1248]-bit palette"},
      {"few.gif", "-size 16x16 xc:red xc:blue +append", "GIF LZW, [1-8]-bit palette"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.make[0]) {
      if (!have("convert")) continue;
      ASSERT_EQ(std::system(("convert " + std::string(c.make) + " " + dir.file(c.file)).c_str()),
                0);
    }
    const auto run = run_orx("info " + dir.file(c.file));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        std::regex_search(run.output, std::regex(std::string("\npicture: ") + c.picture + "\n")))
        << run.output;
  }
}

}  // namespace
