// One command line for every orx command: --help everywhere, unknown options
// named first, outputs checked against what their kind holds before any
// work, the same rule for replacing files, and messages in the system's
// words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;
using orx_test::ToolRun;

// A directory with a two-frame animation (clip.gnt) and a true-colour
// still (colour.bmp) made from it.
struct Inputs {
  glint::test::TempDir dir;
  Inputs() {
    dir.write("clip.raw", orx_test::raw_clip(2));
    // EXPECT rather than ASSERT lets the constructor go on, so a failed encode is reported here
    // and the tests that use clip.gnt fail on their own checks after it.
    EXPECT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt")).status, 0);
    // The --bits 24 run gives a true-colour still, which the g4 and rle8 cases need as input so
    // the depth those options pick differs from the input's.
    const ToolRun bmp = run_orx("convert " + dir.file("clip.gnt") + " " + dir.file("colour.bmp") +
                                " --bits 24 /E1");
    EXPECT_EQ(bmp.status, 0) << bmp.output;
  }
};

// Each of the five commands must answer all three spellings with status 0 and a usage text for
// that command, even when --help comes after an input name.
TEST(OrxCommandLine, EveryCommandAnswersHelp) {
  REQUIRE_ORX();
  for (const char* command : {"info", "decode", "encode", "convert", "palette"}) {
    SCOPED_TRACE(command);
    for (const std::string& words : {std::string(command) + " --help", std::string(command) + " -h",
                                     std::string(command) + " some.gnt --help"}) {
      const ToolRun run = run_orx(words);
      EXPECT_EQ(run.status, 0) << words << ": " << run.output;
      // rfind(prefix, 0) can only match at position 0, so this is a starts-with check: a usage
      // line that comes after any other text yields npos and fails.
      EXPECT_EQ(run.output.rfind(std::string("usage: orx ") + command, 0), 0u) << run.output;
    }
  }
  // With no words at all orx must fail with status 2 and a short usage of fewer than 8 lines,
  // while "help" exits 0 and prints the long text, recognised by the phrase it must contain.
  const ToolRun alone = run_orx("");
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.output.find("usage: orx COMMAND"), std::string::npos);
  EXPECT_LT(std::count(alone.output.begin(), alone.output.end(), '\n'), 8) << "short usage";
  const ToolRun help = run_orx("help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("switches of the media input"), std::string::npos);
}

// Usage errors: exit status 2, one line starting with "orx:" that names
// what is wrong (the first unknown option, the valid choices), and nothing
// written.
TEST(OrxCommandLine, UsageErrorsNameTheProblemAndTheChoices) {
  REQUIRE_ORX();
  Inputs in;
  const std::string clip = in.dir.file("clip.gnt"), colour = in.dir.file("colour.bmp");
  const std::string out = in.dir.file("out");
  struct Case {
    std::string words;
    std::string says;
  };
  // Every output name here starts with "out", which is what the directory scan at the end relies
  // on to show that nothing was written.
  const Case cases[] = {
      {"convert --bogus a b", "unknown option '--bogus'"},
      {"info --bogus " + clip, "unknown option '--bogus'"},
      {"decode " + clip + " --bogus " + out, "unknown option '--bogus'"},
      {"palette " + clip + " " + out + ".pal --bogus", "unknown option '--bogus'"},
      {"encode --bogus a b.gnt", "unknown option '--bogus'"},
      {"convert " + clip + " " + out, "no extension; the output's extension picks the kind: .avi"},
      {"convert " + clip + " " + out + ".xyz", "not an output kind orx writes"},
      {"convert " + clip + " " + out + ".png --bits 12",
       "--bits 12: PNG holds 1, 8, 16 or 24 bits"},
      {"convert " + clip + " " + out + ".gif --bits 24", "--bits 24: GIF holds 1 or 8 bits"},
      {"convert " + clip + " " + out + ".gnt --bits 1", "--bits 1: Glinter holds 8 bits"},
      {"convert " + clip + " " + out + ".gif --interlace",
       "--interlace: GIF output has no interlacing"},
      {"convert " + clip + " " + out + ".bmp --interlace",
       "--interlace: BMP output has no interlacing"},
      {"convert " + clip + " " + out + ".png --compress lzw", "--compress lzw: PNG takes deflate"},
      {"convert " + clip + " " + out + ".bmp --compress g4",
       "--compress g4: BMP takes none or rle"},
      {"convert " + colour + " " + out + ".tif --compress g4 --bits 8",
       "--compress g4 exists only at 1 bit in TIFF, not --bits 8"},
      {"convert " + colour + " " + out + ".avi --codec rle8 --bits 24",
       "--codec rle8 exists only at 8 bits in AVI, not --bits 24"},
      {"convert " + clip, "convert takes INPUT and OUTPUT (1 file name given)"},
      {"info", "info takes one INPUT (0 file names given)"},
      {"encode " + in.dir.file("clip.raw") + " " + out, "no extension; encode writes"},
      {"palette " + clip + " " + out, "no extension; palette writes"},
  };
  // Each case needs status 2, a message that starts with "orx: ", and the case's fragment
  // somewhere in that message.
  for (const Case& c : cases) {
    const ToolRun run = run_orx(c.words);
    EXPECT_EQ(run.status, 2) << c.words << ": " << run.output;
    EXPECT_EQ(run.output.rfind("orx: ", 0), 0u) << c.words << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.words << ": " << run.output;
  }
  // rfind("out", 0) is 0 only for names that start with "out", so npos for every entry proves that
  // no usage error left an output file, whole or partial.
  for (const auto& e : std::filesystem::directory_iterator(in.dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("out", 0), std::string::npos) << e.path();
}

// Options that imply a depth select it: g4 makes a 1-bit TIFF, rle8 an
// 8-bit AVI from true-colour frames; an absolute output path is a name,
// not a switch.
TEST(OrxCommandLine, CompressionsSelectTheirDepth) {
  REQUIRE_ORX();
  Inputs in;
  const std::string colour = in.dir.file("colour.bmp");
  // No --bits is given, so the 1 bit that info reports can only come from --compress g4 itself.
  const ToolRun g4 = run_orx("convert " + colour + " " + in.dir.file("fax.tif") + " --compress g4");
  ASSERT_EQ(g4.status, 0) << g4.output;
  EXPECT_NE(run_orx("info " + in.dir.file("fax.tif")).output.find("bits: 1\n"), std::string::npos);
  const ToolRun rle = run_orx("convert " + colour + " " + in.dir.file("rle.avi") + " --codec rle8");
  ASSERT_EQ(rle.status, 0) << rle.output;
  EXPECT_NE(run_orx("info " + in.dir.file("rle.avi")).output.find("frames: 1\n"),
            std::string::npos);
  // convert's own summary must count the single frame of the still, matching what info reports for
  // rle.avi.
  EXPECT_NE(rle.output.find(": 1 frame, "), std::string::npos) << rle.output;
}

// Every command that writes files replaces one only when told: refused
// without a terminal (the file kept), done with --force or -y.
TEST(OrxCommandLine, ReplacingFilesIsAlikeInEveryCommand) {
  REQUIRE_ORX();
  Inputs in;
  const std::string clip = in.dir.file("clip.gnt");
  struct Case {
    std::string words;
    std::string existing;  // the file the command would replace
  };
  // The decode case plants a frame file inside the output directory, because decode replaces the
  // frame files it writes there rather than the directory.
  const Case cases[] = {
      {"encode " + in.dir.file("clip.raw") + " " + in.dir.file("old.gnt"), "old.gnt"},
      {"convert " + clip + " " + in.dir.file("old.avi"), "old.avi"},
      {"palette " + clip + " " + in.dir.file("old.pal"), "old.pal"},
      {"decode " + clip + " " + in.dir.file("d"), "d/frame00001.ppm"},
  };
  // The directory must exist before in.dir.write can plant d/frame00001.ppm in it.
  std::filesystem::create_directory(in.dir.file("d"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    in.dir.write(c.existing, "old");
    const ToolRun refused = run_orx(c.words);
    // Refusal is status 1, a run-time failure, not the usage status 2, and the message must give
    // the file's full path and the option that replaces it.
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(
        refused.output.find("orx: " + in.dir.file(c.existing) + " exists (--force replaces it)"),
        std::string::npos)
        << refused.output;
    EXPECT_EQ(in.dir.read(c.existing), "old");
    for (const char* force : {" --force", " -y"}) {
      // The file is planted again for each spelling, because the run before it has already
      // replaced the content.
      in.dir.write(c.existing, "old");
      const ToolRun forced = run_orx(c.words + force);
      EXPECT_EQ(forced.status, 0) << force << ": " << forced.output;
      EXPECT_NE(in.dir.read(c.existing), "old") << force;
    }
  }
}

// Failures give the system's reason, with the file's name.
TEST(OrxCommandLine, FailuresGiveTheSystemsReason) {
  REQUIRE_ORX();
  Inputs in;
  const std::string clip = in.dir.file("clip.gnt");
  // A directory named like a PNG output makes the write fail with the system's "Is a directory"
  // text.
  std::filesystem::create_directory(in.dir.file("folder.png"));
  struct Case {
    std::string words;
    std::string says;
  };
  // "nowhere" is never created, so writing inside it fails with ENOENT, and the fragment is the
  // system's text for that error after the file's name.
  const Case cases[] = {
      {"info " + in.dir.file("gone.gnt"), in.dir.file("gone.gnt") + ": No such file or directory"},
      {"convert " + in.dir.file("gone.gnt") + " " + in.dir.file("x.png"),
       in.dir.file("gone.gnt") + ": No such file or directory"},
      {"convert " + clip + " " + in.dir.file("nowhere/x.png") + " /E1",
       "cannot write " + in.dir.file("nowhere/x.png") + ": No such file or directory"},
      {"convert " + clip + " " + in.dir.file("folder.png") + " /E1",
       "cannot write " + in.dir.file("folder.png") + ": Is a directory"},
      {"palette " + clip + " " + in.dir.file("nowhere/p.pal"),
       "cannot write " + in.dir.file("nowhere/p.pal") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_orx(c.words);
    // These failures come after the command line has been accepted, so they exit 1 rather than the
    // usage status 2.
    EXPECT_EQ(run.status, 1) << c.words << ": " << run.output;
    EXPECT_NE(run.output.find("orx: " + c.says), std::string::npos)
        << c.words << ": " << run.output;
  }
  // Root is not stopped by permission bits, so the unreadable-file case would open and find
  // nothing to report.
  if (geteuid() != 0) {  // permissions do not stop root
    in.dir.write("locked.gnt", "x");
    // perms::none clears every read bit, so opening the file fails with EACCES.
    std::filesystem::permissions(in.dir.file("locked.gnt"), std::filesystem::perms::none);
    const ToolRun run = run_orx("info " + in.dir.file("locked.gnt"));
    EXPECT_NE(run.output.find("locked.gnt: Permission denied"), std::string::npos) << run.output;
  }
}

}  // namespace
