// The orx tool end to end: info, decode, encode and their failures, run as a
// program in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// status stays -1 when the tool could not be started or did not exit normally, so checks for 0
// then fail and checks for non-zero pass.
struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Callers run REQUIRE_ORX first, because the command is built from GLINT_ORX without checking it
// for null.
ToolRun run_orx(const std::string& arguments) {
  const char* orx = std::getenv("GLINT_ORX");
  ToolRun run;
  // The arguments go to the shell unquoted and are split on spaces there; an empty argument string
  // runs orx with no arguments at all. 2>&1 merges error messages into output, which the failure
  // tests search.
  std::string command = std::string(orx) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // If popen fails, the result has status -1 and empty output.
  if (!pipe) return run;
  char chunk[4096];
  // The whole output is read until fread returns 0, before pclose waits for the tool.
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Writes v little-endian, low byte first: 8 becomes 08 00 00 00.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Two 8x4 frames: a palette of distinct 6-bit-exact colours, then two pictures.
std::string raw_clip(std::vector<std::string>& pictures) {
  std::string raw = "RAWB";
  // The header fields 2, 8 and 4 match the two 8x4 pictures written below.
  put32(raw, 2);
  put32(raw, 8);
  put32(raw, 4);
  put32(raw, 0xFFFFFFD8u);  // -40: 40 ms per frame
  // Every channel is masked with 0xFC, so its low two bits are zero and it survives a 6-bit
  // palette exactly. For example, entry 10 is 40, 244, 120. The red value i*4 differs for every
  // index below 64, so all colours used here are distinct.
  std::string palette(768, '\0');
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<char>((i * 4) & 0xFC);
    palette[3 * i + 1] = static_cast<char>((255 - i) & 0xFC);
    palette[3 * i + 2] = static_cast<char>((i * 12) & 0xFC);
  }
  // Cleared so that the caller gets exactly the two pictures written into this clip.
  pictures.clear();
  for (int f = 0; f < 2; ++f) {
    std::string p(32, '\0');
    // Indices stay in 0..39: frame 0, pixel 6 gives 42 % 40 = 2, and frame 1, pixel 5 gives 38 %
    // 40 = 38.
    for (int i = 0; i < 32; ++i) p[i] = static_cast<char>((i * 7 + f * 3) % 40);
    pictures.push_back(p);
  }
  // Each chunk starts with a 32-bit tag: 0 before the 768-byte palette and 1 before each 32-byte
  // picture.
  put32(raw, 0);
  raw += palette;
  put32(raw, 1);
  raw += pictures[0];
  put32(raw, 1);
  raw += pictures[1];
  return raw;
}

// Skips the test, rather than failing it, on machines where the tool's path is not given.
#define REQUIRE_ORX() \
  if (!std::getenv("GLINT_ORX")) GTEST_SKIP() << "GLINT_ORX is not set"

TEST(OrxTool, EncodeInfoDecodeRoundTrip) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  std::vector<std::string> pictures;
  dir.write("clip.raw", raw_clip(pictures));
  ToolRun encode =
      run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt") + " --ring");
  // ASSERT stops the test here, so info and decode never run on a file that was not made.
  ASSERT_EQ(encode.status, 0) << encode.output;

  ToolRun info = run_orx("info " + dir.file("clip.gnt"));
  ASSERT_EQ(info.status, 0) << info.output;
  // The 40 ms frame time becomes 1000 / 40 = 25 frames per second. Each block must appear verbatim
  // somewhere in the info output.
  for (const char* line : {"kind: Glinter\nwidth: 8\nheight: 4\nframes: 2\nrate: 25/1 (25.000 frames/s)\nsound: none\n", "ring frame: yes\n"})
    EXPECT_NE(info.output.find(line), std::string::npos)
      << info.output;

  ToolRun decode = run_orx("decode " + dir.file("clip.gnt") + " " + dir.path());
  ASSERT_EQ(decode.status, 0) << decode.output;
  for (int f = 0; f < 2; ++f) {
    // Gives frame00001.ppm and frame00002.ppm; the prefix only fits single-digit frame numbers.
    std::string ppm = dir.read("frame0000" + std::to_string(f + 1) + ".ppm");
    const std::string header = "P6\n8 4\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // 11 header bytes plus 32 pixels of 3 bytes make 107 bytes.
    ASSERT_EQ(ppm.size(), header.size() + 32 * 3);
    // Equal indices give equal colours and different indices different ones:
    // the palette is exact in 6 bits, so the picture came back whole.
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) {
        bool same_index = pictures[f][i] == pictures[f][j];
        bool same_colour =
            ppm.compare(header.size() + 3 * i, 3, ppm, header.size() + 3 * j, 3) == 0;
        EXPECT_EQ(same_index, same_colour) << "frame " << f << " pixels " << i << ", " << j;
      }
  }
  // An empty read is taken to mean the file is absent. Two pictures plus the ring frame still give
  // only two files.
  EXPECT_EQ(dir.read("frame00003.ppm"), "");  // the ring frame is not written
}

TEST(OrxTool, FailuresAreClearAndNonZero) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("junk.gnt", "this is not an animation");
  // The magic followed by a single byte: a header cut short.
  dir.write("junk.raw", "RAWB\x01");
  // Lets the loop check that the failing encode into keep.gnt leaves this content in place.
  dir.write("keep.gnt", "existing");
  struct Case {
    std::string arguments;
    std::string says;
  };
  // Each command must exit non-zero, and its output must contain `says`: the bad file's name, the
  // unknown command, or "usage".
  const Case cases[] = {
      {"info " + dir.file("missing.gnt"), "missing.gnt"},
      {"info " + dir.file("junk.gnt"), "junk.gnt"},
      {"decode " + dir.file("junk.gnt") + " " + dir.path(), "junk.gnt"},
      {"encode " + dir.file("junk.raw") + " " + dir.file("keep.gnt"), "junk.raw"},
      {"no-such-command", "no-such-command"},
      {"", "usage"},
  };
  for (const Case& c : cases) {
    ToolRun run = run_orx(c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
  }
  EXPECT_EQ(dir.read("keep.gnt"), "existing");  // a failed encode leaves the target alone
  // Help is the one request here that succeeds without any files.
  ToolRun help = run_orx("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: orx"), std::string::npos);
}

TEST(OrxTool, DecodeAndInfoOverTheMediaInput) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  std::vector<std::string> pictures;
  dir.write("clip.raw", raw_clip(pictures));
  // The list names clip.raw with the switch /L2. The info check below expects 4 frames from this
  // 2-frame clip.
  dir.write("clip.lst", dir.file("clip.raw") + " /L2\n");

  ToolRun info = run_orx("info " + dir.file("clip.lst"));
  ASSERT_EQ(info.status, 0) << info.output;
  // rfind with position 0 matches only at the start, so this checks that the output begins with
  // this block.
  EXPECT_EQ(info.output.rfind("kind: List\nwidth: 8\nheight: 4\nframes: 4\n", 0), 0u)
      << info.output;

  // Switches after the names: a canvas of 10 x 6 placed at -1, -1.
  ToolRun decode = run_orx("decode " + dir.file("clip.lst") + " " + dir.file("out") +
                           " /W10 /H6 /X-1 /Y-1");
  ASSERT_EQ(decode.status, 0) << decode.output;
  for (int n = 1; n <= 4; ++n) {
    const std::string ppm = dir.read("out/frame0000" + std::to_string(n) + ".ppm");
    // "P6\n10 6\n255\n" is 12 bytes, and 10 x 6 pixels of 3 bytes add 180, giving 192.
    ASSERT_EQ(ppm.size(), 12u + 10 * 6 * 3) << n;
    ASSERT_EQ(ppm.substr(0, 12), "P6\n10 6\n255\n") << n;
  }
  EXPECT_EQ(dir.read("out/frame00005.ppm"), "");

  // A failed decode names the file and leaves no directory behind.
  dir.write("bad.raw", "RAWB\x02\x00\x00\x00");
  for (const std::string& arguments :
       {"decode " + dir.file("bad.raw") + " " + dir.file("never"),
        "decode " + dir.file("nothing.gnt") + " " + dir.file("never")}) {
    ToolRun failed = run_orx(arguments);
    EXPECT_EQ(failed.status, 1) << failed.output;
    // "decode " is 7 characters long, so this takes the input path up to the next space and
    // requires it in the message.
    EXPECT_NE(failed.output.find(arguments.substr(7, arguments.find(' ', 7) - 7)), std::string::npos)
        << failed.output;
    // The only newline must be the last character, so the message is a single line.
    EXPECT_EQ(failed.output.find('\n'), failed.output.size() - 1) << "one line: " << failed.output;
    struct stat st {};
    // stat failing shows that no "never" directory was created.
    EXPECT_NE(stat(dir.file("never").c_str(), &st), 0) << arguments;
  }
  ToolRun missing = run_orx("info " + dir.file("nothing.gnt"));
  EXPECT_NE(missing.output.find("No such file"), std::string::npos) << missing.output;

  // An unknown switch exits with 2, apart from the 1 of a failed decode, and the message names the
  // switch.
  ToolRun unknown = run_orx("info " + dir.file("clip.raw") + " /K5");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("/K5"), std::string::npos) << unknown.output;
}

}  // namespace
