// Honest results through the command line: a damaged frame is written,
// named on standard error and ends the run with exit status 3 (1 with
// --strict, nothing left behind); big photos open; info names the sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

// Runs `command -v` through the shell with its output silenced, so the result is true only when
// the shell exits with 0, which means it found the tool.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A 400 x 300 JPEG and the same cut at 60 % of its bytes.
void make_jpegs(glint::test::TempDir& dir) {
  // The JPEG is made by ImageMagick and checked here with ASSERT, so `make_jpegs` stops at once
  // when `convert` fails instead of cutting a file that is not there.
  ASSERT_EQ(
      std::system(
          ("convert -size 400x300 gradient:red-blue -quality 90 " + dir.file("full.jpg")).c_str()),
      0);
  const std::string full = dir.read("full.jpg");
  // Multiplying before dividing keeps the cut exact in whole bytes: a 10,000-byte file keeps its
  // first 6,000.
  dir.write("cut.jpg", full.substr(0, full.size() * 6 / 10));
}

// One row of the decode table: the input file, an option appended to the command line, the exit
// status expected, and whether `frame00001.ppm` must exist afterwards.
struct DecodeCase {
  const char* name;
  const char* input;
  const char* extra;
  int status;
  const char* stderr_pattern;  // a regular expression the output must hold; "" for none
  bool frame_written;
};

TEST(OrxDamage, DecodeExitStatusTellsWhetherEveryFrameWasWhole) {
  REQUIRE_ORX();
  if (!have("convert")) GTEST_SKIP() << "ImageMagick missing";
  glint::test::TempDir dir;
  make_jpegs(dir);
  const DecodeCase cases[] = {
      {"whole file", "full.jpg", "", 0, "", true},
      {"cut file keeps its rows", "cut.jpg", "", 3,
       "orx: [^\n]*cut\\.jpg: frame 1: data ends at row [0-9]+ of 300\n", true},
      {"cut file under --strict", "cut.jpg", "--strict", 1,
       "orx: [^\n]*cut\\.jpg: frame 1: data ends at row [0-9]+ of 300\n", false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The input and the option both go into the folder name ("out-cut.jpg" and
    // "out-cut.jpg--strict"), so the `--strict` case cannot see the frame the case before it
    // wrote.
    const std::string out = dir.file(std::string("out-") + c.input + c.extra);
    // With an empty option the command ends in a space, which the command line ignores.
    const auto run = run_orx("decode " + dir.file(c.input) + " " + out + " " + c.extra);
    EXPECT_EQ(run.status, c.status) << run.output;
    // An empty pattern means the run must not report any frame, so the whole output is searched
    // for ": frame ".
    if (c.stderr_pattern[0]) {
      EXPECT_TRUE(std::regex_search(run.output, std::regex(c.stderr_pattern))) << run.output;
    } else {
      EXPECT_EQ(run.output.find(": frame "), std::string::npos) << run.output;
    }
    EXPECT_EQ(std::filesystem::exists(out + "/frame00001.ppm"), c.frame_written);
    // A failed strict run must leave neither the frame nor its folder.
    if (!c.frame_written) {
      EXPECT_FALSE(std::filesystem::exists(out)) << "left behind";
    }
  }
}

TEST(OrxDamage, StillsWiderThan4096AndLargeJpegsOpen) {
  REQUIRE_ORX();
  if (!have("convert")) GTEST_SKIP() << "ImageMagick missing";
  glint::test::TempDir dir;
  // The sizes sit on each side of 4096: a width one past it, and a height well above it with a
  // small width.
  ASSERT_EQ(std::system(("convert -size 4097x100 xc:gray " + dir.file("wide.png") +
                         " && convert -size 100x5000 xc:gray " + dir.file("tall.bmp") +
                         " && convert -seed 1 -size 1600x1200 plasma:fractal -quality 100 " +
                         dir.file("photo.jpg"))
                            .c_str()),
            0);
  // The seeded plasma at quality 100 must pass 1.5 MB, or the "large JPEG" case would not test a
  // large file.
  ASSERT_GT(std::filesystem::file_size(dir.file("photo.jpg")), 1500000u);
  struct {
    const char* file;
    const char* size;
  } cases[] = {{"wide.png", "width: 4097\nheight: 100\n"},
               {"tall.bmp", "width: 100\nheight: 5000\n"},
               {"photo.jpg", "width: 1600\nheight: 1200\n"}};
  for (const auto& c : cases) {
    const auto run = run_orx("info " + dir.file(c.file));
    EXPECT_EQ(run.status, 0) << c.file << run.output;
    // Width and height are searched for as one string, so they must be adjacent lines in that
    // order.
    EXPECT_NE(run.output.find(c.size), std::string::npos) << c.file << run.output;
  }
}

// A WAV of `rate` Hz, `bits`, `channels`, one second of silence.
std::string wav(uint32_t rate, uint16_t bits, uint16_t channels) {
  // Appends the low `bytes` bytes of `v`, least significant first: `le(s, 11025, 2)` appends 0x11
  // then 0x2B.
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * i)));
  };
  // `block` is the bytes per sample across all channels and `data` is one second of them: for
  // `wav(22050, 16, 2)`, `block` is 4 and `data` is 88,200.
  const uint32_t block = channels * bits / 8, data = rate * block;
  std::string w = "RIFF";
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk and
  // 8 for the data chunk header, plus the samples.
  le(w, 36 + data, 4);
  w += "WAVEfmt ";
  le(w, 16, 4);
  // The value 1 is the WAV format tag for PCM.
  le(w, 1, 2);
  le(w, channels, 2);
  le(w, rate, 4);
  le(w, rate * block, 4);
  le(w, block, 2);
  le(w, bits, 2);
  w += "data";
  le(w, data, 4);
  // Silence is the midpoint of each sample: 0x80 for unsigned 8-bit and 0 for signed 16-bit.
  w += std::string(data, bits == 8 ? '\x80' : '\0');
  return w;
}

TEST(OrxInfo, SoundFormatAndNoRateForASingleStill) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("voice.wav", wav(22050, 16, 2));
  dir.write("mono.wav", wav(11025, 8, 1));
  auto run = run_orx("info " + dir.file("voice.wav"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("sound: 22050 Hz, 16-bit, stereo\n"), std::string::npos) << run.output;
  run = run_orx("info " + dir.file("mono.wav"));
  EXPECT_NE(run.output.find("sound: 11025 Hz, 8-bit, mono\n"), std::string::npos) << run.output;
  // The sound checks come before this skip, so they still run where ImageMagick is missing.
  if (!have("convert")) GTEST_SKIP() << "ImageMagick missing";
  ASSERT_EQ(std::system(("convert -size 8x8 xc:red " + dir.file("red.png")).c_str()), 0);
  run = run_orx("info " + dir.file("red.png"));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("frames: 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("sound: none\n"), std::string::npos) << run.output;
  // A single still must print no frame rate at all.
  EXPECT_EQ(run.output.find("rate:"), std::string::npos) << run.output;
}

}  // namespace

namespace {

// A raw frame file cut short: the frames it does not hold are damage.
TEST(OrxDamage, ACutRawFrameFileNamesItsMissingFrames) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  const std::string whole = orx_test::raw_clip(5);
  dir.write("whole.raw", whole);
  dir.write("cut.raw", whole.substr(0, whole.size() - 8));  // frames 4 and 5 gone
  auto run = run_orx("decode " + dir.file("whole.raw") + " " + dir.file("a"));
  EXPECT_EQ(run.status, 0) << run.output;
  run = run_orx("decode " + dir.file("cut.raw") + " " + dir.file("b"));
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("cut.raw: frame 4: the file ends before this frame"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("cut.raw: frame 5: "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("cut.raw: frame 3:"), std::string::npos) << run.output;
  // Frame 5 is still written as a file although its data is gone from the input.
  EXPECT_TRUE(std::filesystem::exists(dir.file("b/frame00005.ppm")));
}

}  // namespace

namespace {

// A Glinter track whose header announces a rate nothing plays (four bytes
// of damage: 16,776,960 Hz) is damage: left out of new files and named.
TEST(OrxDamage, SoundAtARateNothingPlaysIsLeftOutAndNamed) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", orx_test::raw_clip(5));
  dir.write("in.wav", wav(11025, 8, 1));
  auto run = run_orx("encode " + dir.file("clip.raw") + " " + dir.file("good.gnt") + " --audio " +
                     dir.file("in.wav"));
  ASSERT_EQ(run.status, 0) << run.output;
  std::string gnt = dir.read("good.gnt");
  // The file must reach past byte 74 so that the three-byte rate can be read.
  ASSERT_GT(gnt.size(), 76u);
  // Bytes 72 to 74 read as a little-endian number must give the 11,025 Hz of the input, which
  // proves they hold the rate before they are changed.
  ASSERT_EQ(uint8_t(gnt[72]) | uint8_t(gnt[73]) << 8 | uint8_t(gnt[74]) << 16, 11025);
  // Written low byte first, 00 FF FF reads back as 0xFFFF00, which is 16,776,960.
  gnt[72] = '\x00';  // track 0's rate: 0xFFFF00
  gnt[73] = '\xff';
  gnt[74] = '\xff';
  dir.write("bad.gnt", gnt);
  const std::string named =
      "bad.gnt: Glinter track 0 announces 16776960 Hz, outside the rates the sound input plays "
      "(1000 to 384000 Hz): the header is damaged";
  struct Case {
    const char* name;
    const char* command;  // and OUTPUT, in the fixture's folder
    const char* output;
    const char* extra;
    int status;
    const char* written;  // a file the run leaves, or ""
    const char* absent;   // a file it must not leave
  } cases[] = {
      {"convert into an animation", "convert", "out.gnt", "", 3, "out.gnt", ""},
      {"convert into an AVI under --strict", "convert", "out.avi", "--strict", 1, "", "out.avi"},
      {"convert into a sound", "convert", "out.wav", "", 1, "", "out.wav"},
      {"decode", "decode", "frames", "", 3, "frames/frame00005.ppm", "frames/track0.wav"},
  };
  // Each case writes a different output name, so no case sees what an earlier one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run = run_orx(std::string(c.command) + " " + dir.file("bad.gnt") + " " + dir.file(c.output) +
                  " " + c.extra);
    EXPECT_EQ(run.status, c.status) << run.output;
    // Whatever the command and status, every run must print the same damage message.
    EXPECT_NE(run.output.find(named), std::string::npos) << run.output;
    // An empty string in `written` or `absent` skips that check.
    if (c.written[0]) {
      EXPECT_TRUE(std::filesystem::exists(dir.file(c.written)));
    }
    if (c.absent[0]) {
      EXPECT_FALSE(std::filesystem::exists(dir.file(c.absent)));
    }
  }
  // This is the animation written by the first case, which kept its frames but dropped the damaged
  // sound.
  run = run_orx("info " + dir.file("out.gnt"));
  EXPECT_NE(run.output.find("sound: none\n"), std::string::npos) << run.output;
  // The undamaged file keeps its sound.
  run = run_orx("decode " + dir.file("good.gnt") + " " + dir.file("good"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir.file("good/track0.wav")));
}

}  // namespace
