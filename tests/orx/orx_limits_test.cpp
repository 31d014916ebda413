// The limits a user sets: a header that claims a huge frame is refused at
// open, naming the limit and how to raise it; a decode that would write
// more than the output limit is refused before it writes anything.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "orx_tool.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

// A FLIC of one empty frame whose header claims 16384 x 16384 pixels:
// 144 bytes.
std::string huge_flic() {
  glint::test::FlicFile flic;
  flic.width = flic.height = 16384;
  flic.frames = {glint::test::FlicFrame{}};
  return flic.bytes();
}

// A GIF with a 4096 x 4096 screen and `frames` one-pixel frames.
std::string big_screen_gif(uint32_t frames) {
  std::string gif = "GIF89a";
  auto put16 = [&gif](uint32_t v) {
    gif.push_back(char(v & 0xFF));
    gif.push_back(char(v >> 8));
  };
  put16(4096);
  put16(4096);
  gif += std::string("\x80\x00\x00", 3);              // two-entry global colour table
  gif += std::string("\x00\x00\x00\xff\xff\xff", 6);  // black, white
  for (uint32_t f = 0; f < frames; ++f) {
    gif.push_back(',');
    put16(f % 4096);
    put16(f / 4096);
    put16(1);
    put16(1);
    gif.push_back('\0');
    // LZW with 2-bit codes: clear, index 0, end.
    gif += std::string("\x02\x02\x44\x01\x00", 5);
  }
  gif.push_back(';');
  return gif;
}

TEST(OrxLimits, AHugeFrameIsRefusedAtOpenNamingTheLimit) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  const std::string flic = huge_flic();
  ASSERT_LT(flic.size(), 150u);
  dir.write("huge.flc", flic);
  dir.write("clip.raw", orx_test::raw_clip(2));  // 8 x 4 frames
  struct Case {
    const char* name;
    std::string command;
    int status;
    const char* expected;  // in the output
  } cases[] = {
      {"pixel limit at info", "info " + dir.file("huge.flc"), 1,
       "16384 x 16384 pixels is over the pixel limit of 100000000 (--max-pixels or "
       "ORX_MAX_PIXELS raises it)"},
      {"pixel limit at decode", "decode " + dir.file("huge.flc") + " " + dir.file("out"), 1,
       "over the pixel limit"},
      {"memory limit when the pixels are allowed",
       "convert " + dir.file("huge.flc") + " " + dir.file("out.png") +
           " --max-pixels 300M --max-memory 1G",
       1, "over the memory limit of 1073741824 bytes (--max-memory or ORX_MAX_MEMORY raises it)"},
      {"a small limit refuses a small file", "info " + dir.file("clip.raw") + " --max-pixels 31", 1,
       "a frame of 8 x 4 pixels is over the pixel limit of 31"},
      {"a limit the frame just fits", "info " + dir.file("clip.raw") + " --max-pixels 32", 0,
       "width: 8"},
      {"not a limit", "info " + dir.file("clip.raw") + " --max-pixels lots", 2,
       "--max-pixels takes a number above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const auto run = run_orx(c.command);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    EXPECT_LT(seconds, 10.0) << "refused slowly";
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
}

TEST(OrxLimits, TheEnvironmentSetsTheLimits) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", orx_test::raw_clip(2));
  const std::string info = "info " + dir.file("clip.raw");
  setenv("ORX_MAX_PIXELS", "31", 1);
  auto run = run_orx(info);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("over the pixel limit of 31"), std::string::npos) << run.output;
  run = run_orx(info + " --max-pixels 1K");
  EXPECT_EQ(run.status, 0) << run.output;
  setenv("ORX_MAX_PIXELS", "-5", 1);
  run = run_orx(info);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("ORX_MAX_PIXELS='-5' is not a limit"), std::string::npos) << run.output;
  unsetenv("ORX_MAX_PIXELS");
  setenv("ORX_MAX_MEMORY", "100", 1);
  run = run_orx(info);
  unsetenv("ORX_MAX_MEMORY");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("over the memory limit of 100 bytes"), std::string::npos) << run.output;
}

TEST(OrxLimits, ADecodeThatWouldWriteTooMuchIsRefusedBeforeWriting) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  const std::string gif = big_screen_gif(1000);
  ASSERT_LT(gif.size(), 23u * 1024);
  dir.write("screen.gif", gif);
  auto run = run_orx("decode " + dir.file("screen.gif") + " " + dir.file("frames"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("screen.gif: the decode would write 1000 frames of 4096 x 4096 "
                            "pixels, 46.9 GiB in all, over the output limit of 8.0 GiB "
                            "(--max-output or ORX_MAX_OUTPUT raises it)"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("frames")));
  // A raw clip of 5 frames of 8 x 4 (96 bytes of pixels and a header
  // each): 500 bytes is too little, the default lets it through.
  dir.write("clip.raw", orx_test::raw_clip(5));
  run = run_orx("decode " + dir.file("clip.raw") + " " + dir.file("small") + " --max-output 500");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("over the output limit"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("small")));
  run = run_orx("decode " + dir.file("clip.raw") + " " + dir.file("small"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir.file("small/frame00005.ppm")));
}

// A conversion into uncompressed files is bounded the same way; kinds that
// compress are not estimated.
TEST(OrxLimits, AnUncompressedConversionThatWouldWriteTooMuchIsRefused) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("screen.gif", big_screen_gif(1000));
  auto run = run_orx("convert " + dir.file("screen.gif") + " " + dir.file("out.bmp"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(
      run.output.find("out.bmp: the conversion would write 1000 uncompressed frames of "
                      "4096 x 4096 pixels, 46.9 GiB in all, over the output limit of 8.0 GiB"),
      std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out000.bmp")));
  dir.write("clip.raw", orx_test::raw_clip(5));  // 5 frames of 8 x 4
  struct {
    const char* output;
    const char* extra;
    int status;
  } cases[] = {
      {"a.bmp", "--max-output 100", 1},  // 5 x 32 bytes
      {"b.bmp", "--max-output 1K", 0},   //
      {"c.tga", "--max-output 100", 1},  // uncompressed by default
      {"d.tga", "--max-output 100 --compress rle", 0},
      {"e.avi", "--max-output 100", 1},
      {"f.gif", "--max-output 100 --animate", 0},  // compressed: not estimated
  };
  for (const auto& c : cases) {
    run = run_orx("convert " + dir.file("clip.raw") + " " + dir.file(c.output) + " " + c.extra);
    EXPECT_EQ(run.status, c.status) << c.output << ": " << run.output;
  }
}

}  // namespace
