// TIFF through orx: a file in a form the reader does not decode is refused
// at open with the feature named; a damaged strip keeps the rows before it
// and ends the run with exit status 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(OrxTiff, UndecodableFilesAreRefusedByName) {
  REQUIRE_ORX();
  if (!have("convert") || !have("tiffcp") || !have("tiffset"))
    GTEST_SKIP() << "ImageMagick or libtiff-tools missing";
  glint::test::TempDir dir;
  const std::string d = "cd '" + dir.path() + "' && ";
  ASSERT_EQ(std::system((d + "convert -seed 1 -size 40x30 plasma:fractal -depth 8 -compress none rgb.tif"
                             " && tiffcp -c zip rgb.tif j2k.tif && tiffset -s 259 34712 j2k.tif"
                             " && cp rgb.tif lab.tif && tiffset -s 262 8 lab.tif"
                             " && (convert rgb.tif -define quantum:format=floating-point"
                             " -depth 32 -compress none float.tif 2>/dev/null || true)")
                            .c_str()),
            0);
  // This ImageMagick complains about a tag as it writes floating-point
  // samples, but writes them.
  ASSERT_TRUE(std::filesystem::exists(dir.file("float.tif")));
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"j2k.tif", "TIFF compression 34712 is not supported"},
      {"lab.tif", "TIFF photometric interpretation 8 \\(CIE L\\*a\\*b\\*\\) is not supported"},
      {"float.tif", "TIFF floating-point samples are not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = dir.file(std::string("out-") + c.file);
    const auto run = run_orx("decode " + dir.file(c.file) + " " + out);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(c.message))) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(OrxTiff, DamagedDeflateStripKeepsItsRowsAndExits3) {
  REQUIRE_ORX();
  if (!have("convert") || !have("tiffcp")) GTEST_SKIP() << "ImageMagick or libtiff-tools missing";
  glint::test::TempDir dir;
  ASSERT_EQ(std::system(("cd '" + dir.path() +
                         "' && convert -seed 1 -size 40x30 plasma:fractal -depth 8 -compress none rgb.tif"
                         " && tiffcp -c zip -r 10 rgb.tif zip.tif")
                            .c_str()),
            0);
  const std::string bytes = dir.read("zip.tif");
  const auto run_whole = run_orx("decode " + dir.file("zip.tif") + " " + dir.file("whole"));
  EXPECT_EQ(run_whole.status, 0) << run_whole.output;
  // tiffcp writes the three strips from offset 8 up to the directory: 40
  // bytes of their middle (inside the second strip) are overwritten.
  ASSERT_GE(bytes.size(), 8u);
  const size_t directory = size_t(uint8_t(bytes[4])) | size_t(uint8_t(bytes[5])) << 8 |
                           size_t(uint8_t(bytes[6])) << 16 | size_t(uint8_t(bytes[7])) << 24;
  ASSERT_GT(directory, 200u);
  ASSERT_LT(directory, bytes.size());
  std::string broken = bytes;
  for (size_t i = 0; i < 40; ++i) broken[8 + (directory - 8) / 2 - 20 + i] = char(0xFF);
  dir.write("broken.tif", broken);
  const auto run = run_orx("decode " + dir.file("broken.tif") + " " + dir.file("out"));
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_TRUE(std::regex_search(
      run.output, std::regex("broken\\.tif: frame 1: data ends at row (10|20) of 30\n")))
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out") + "/frame00001.ppm"));
}

}  // namespace
