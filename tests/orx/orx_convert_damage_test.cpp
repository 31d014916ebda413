// orx convert tells the truth about damaged frames as decode does: each is
// named on standard error in one line, the outputs are written and the exit
// status is 3; with --strict the first one fails the run and nothing is
// left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "orx_tool.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace {

using glint::test::FlicFile;
using glint::test::FlicFrame;
using orx_test::run_orx;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Files in `dir` whose names start with "out".
int outputs_in(const std::string& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("out", 0) == 0) ++count;
  return count;
}

struct ConvertCase {
  const char* name;
  const char* input;
  const char* output;
  const char* extra;
  int status;
  const char* stderr_pattern;  // a regular expression the output must hold; "" for none
};

TEST(OrxConvertDamage, DamagedFramesAreNamedAndSetTheExitStatus) {
  REQUIRE_ORX();
  if (!have("convert")) GTEST_SKIP() << "ImageMagick missing";
  glint::test::TempDir dir;
  ASSERT_EQ(
      std::system(
          ("convert -size 400x300 gradient:red-blue -quality 90 " + dir.file("full.jpg")).c_str()),
      0);
  const std::string jpeg = dir.read("full.jpg");
  dir.write("cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10));
  const std::string raw = orx_test::raw_clip(5);
  dir.write("cut.raw", raw.substr(0, raw.size() - 8));  // frames 4 and 5 gone
  // A FLIC whose second frame header claims no bytes: the frames from it on
  // cannot be decoded.
  FlicFile flic;
  FlicFrame bad;
  bad.size_override = 0;
  flic.frames = {FlicFrame{{glint::test::literal_chunk(glint::test::Bytes(32, 4))}}, bad,
                 FlicFrame{}};
  dir.write("bad.flc", flic.bytes());
  const ConvertCase cases[] = {
      {"whole JPEG", "full.jpg", "out.png", "", 0, ""},
      {"cut JPEG keeps its rows", "cut.jpg", "out.png", "", 3,
       "orx: [^\n]*cut\\.jpg: frame 1: data ends at row [0-9]+ of 300\n"},
      {"cut JPEG under --strict", "cut.jpg", "out.png", "--strict", 1,
       "orx: [^\n]*cut\\.jpg: frame 1: data ends at row [0-9]+ of 300\n"},
      {"cut raw frame file", "cut.raw", "out.avi", "", 3,
       "cut\\.raw: frame 4: the file ends before this frame\n[^\n]*cut\\.raw: frame 5: "},
      {"cut raw frame file into an animation, --strict", "cut.raw", "out.gnt", "--strict", 1,
       "cut\\.raw: frame 4: the file ends before this frame\n"},
      {"damaged FLIC frame", "bad.flc", "out.gif", "--animate", 3,
       "orx: [^\n]*bad\\.flc: frame 2: [^\n]+\n[^\n]*bad\\.flc: frame 3: "},
      {"damaged FLIC frame under --strict", "bad.flc", "out.bmp", "--strict", 1,
       "bad\\.flc: frame 2: "},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.file("run"));
    std::filesystem::create_directory(dir.file("run"));
    const auto run =
        run_orx("convert " + dir.file(c.input) + " " + dir.file("run/") + c.output + " " + c.extra);
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.stderr_pattern[0]) {
      EXPECT_TRUE(std::regex_search(run.output, std::regex(c.stderr_pattern))) << run.output;
    } else {
      EXPECT_EQ(run.output.find(": frame "), std::string::npos) << run.output;
    }
    if (c.status == 1) {
      EXPECT_EQ(outputs_in(dir.file("run")), 0) << "left behind";
    } else {
      EXPECT_GT(outputs_in(dir.file("run")), 0) << "nothing written";
    }
  }
}

}  // namespace
