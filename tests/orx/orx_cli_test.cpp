// The orx tool end to end: info, decode, encode and their failures, run as a
// program in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// `shell_prefix` runs before the tool in the same shell (e.g. a ulimit).
ToolRun run_orx(const std::string& arguments, const std::string& shell_prefix = "") {
  const char* orx = std::getenv("GLINT_ORX");
  ToolRun run;
  std::string command = shell_prefix + std::string(orx) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The same under a 1 GB address space, where the build allows it (the
// address sanitizer reserves far more than that up front).
#if defined(__SANITIZE_ADDRESS__)
#define GLINT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLINT_TEST_ASAN 1
#endif
#endif
ToolRun run_orx_limited(const std::string& arguments) {
#ifdef GLINT_TEST_ASAN
  return run_orx(arguments);
#else
  return run_orx(arguments, "ulimit -v 1048576; ");
#endif
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Two 8x4 frames: a palette of distinct 6-bit-exact colours, then two pictures.
std::string raw_clip(std::vector<std::string>& pictures) {
  std::string raw = "RAWB";
  put32(raw, 2);
  put32(raw, 8);
  put32(raw, 4);
  put32(raw, 0xFFFFFFD8u);  // -40: 40 ms per frame
  std::string palette(768, '\0');
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<char>((i * 4) & 0xFC);
    palette[3 * i + 1] = static_cast<char>((255 - i) & 0xFC);
    palette[3 * i + 2] = static_cast<char>((i * 12) & 0xFC);
  }
  pictures.clear();
  for (int f = 0; f < 2; ++f) {
    std::string p(32, '\0');
    for (int i = 0; i < 32; ++i) p[i] = static_cast<char>((i * 7 + f * 3) % 40);
    pictures.push_back(p);
  }
  put32(raw, 0);
  raw += palette;
  put32(raw, 1);
  raw += pictures[0];
  put32(raw, 1);
  raw += pictures[1];
  return raw;
}

#define REQUIRE_ORX() \
  if (!std::getenv("GLINT_ORX")) GTEST_SKIP() << "GLINT_ORX is not set"

TEST(OrxTool, EncodeInfoDecodeRoundTrip) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  std::vector<std::string> pictures;
  dir.write("clip.raw", raw_clip(pictures));
  ToolRun encode =
      run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt") + " --ring");
  ASSERT_EQ(encode.status, 0) << encode.output;

  ToolRun info = run_orx("info " + dir.file("clip.gnt"));
  ASSERT_EQ(info.status, 0) << info.output;
  for (const char* line : {"kind: Glinter\nwidth: 8\nheight: 4\nframes: 2\nrate: 25/1 (25.000 "
                           "frames/s)\nsound: none\n",
                           "ring frame: yes\n"})
    EXPECT_NE(info.output.find(line), std::string::npos) << info.output;

  ToolRun decode = run_orx("decode " + dir.file("clip.gnt") + " " + dir.path());
  ASSERT_EQ(decode.status, 0) << decode.output;
  for (int f = 0; f < 2; ++f) {
    std::string ppm = dir.read("frame0000" + std::to_string(f + 1) + ".ppm");
    const std::string header = "P6\n8 4\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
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
  EXPECT_EQ(dir.read("frame00003.ppm"), "");  // the ring frame is not written
}

TEST(OrxTool, FailuresAreClearAndNonZero) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("junk.gnt", "this is not an animation");
  dir.write("junk.raw", "RAWB\x01");
  dir.write("keep.gnt", "existing");
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {"info " + dir.file("missing.gnt"), "missing.gnt"},
      {"info " + dir.file("junk.gnt"), "junk.gnt"},
      {"decode " + dir.file("junk.gnt") + " " + dir.path(), "junk.gnt"},
      {"encode " + dir.file("junk.raw") + " " + dir.file("keep.gnt") + " --force", "junk.raw"},
      {"no-such-command", "no-such-command"},
      {"", "usage"},
  };
  for (const Case& c : cases) {
    ToolRun run = run_orx(c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
  }
  EXPECT_EQ(dir.read("keep.gnt"), "existing");  // a failed encode leaves the target alone
  ToolRun help = run_orx("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: orx"), std::string::npos);
}

TEST(OrxTool, DecodeAndInfoOverTheMediaInput) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  std::vector<std::string> pictures;
  dir.write("clip.raw", raw_clip(pictures));
  dir.write("clip.lst", dir.file("clip.raw") + " /L2\n");

  ToolRun info = run_orx("info " + dir.file("clip.lst"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(info.output.rfind("kind: List\nwidth: 8\nheight: 4\nframes: 4\n", 0), 0u)
      << info.output;

  // Switches after the names: a canvas of 10 x 6 placed at -1, -1.
  ToolRun decode =
      run_orx("decode " + dir.file("clip.lst") + " " + dir.file("out") + " /W10 /H6 /X-1 /Y-1");
  ASSERT_EQ(decode.status, 0) << decode.output;
  for (int n = 1; n <= 4; ++n) {
    const std::string ppm = dir.read("out/frame0000" + std::to_string(n) + ".ppm");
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
    EXPECT_NE(failed.output.find(arguments.substr(7, arguments.find(' ', 7) - 7)),
              std::string::npos)
        << failed.output;
    EXPECT_EQ(failed.output.find('\n'), failed.output.size() - 1) << "one line: " << failed.output;
    struct stat st {};
    EXPECT_NE(stat(dir.file("never").c_str(), &st), 0) << arguments;
  }
  ToolRun missing = run_orx("info " + dir.file("nothing.gnt"));
  EXPECT_NE(missing.output.find("No such file"), std::string::npos) << missing.output;

  ToolRun unknown = run_orx("info " + dir.file("clip.raw") + " /K5");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("/K5"), std::string::npos) << unknown.output;
}

// A Glinter file encoded by orx, with one header field replaced.
std::string damaged_gnt(const std::string& good, size_t offset, uint32_t value) {
  std::string bytes = good;
  std::string field;
  put32(field, value);
  bytes.replace(offset, 4, field);
  return bytes;
}

// Every failure says what went wrong, in one line that names no temporary
// file, and exits 2 for a usage error or 1 for a file that failed.
TEST(OrxTool, MessagesNameTheRealProblem) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  std::vector<std::string> pictures;
  dir.write("clip.raw", raw_clip(pictures));
  ASSERT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("good.gnt")).status, 0);
  const std::string good = dir.read("good.gnt");
  dir.write("tables.gnt", damaged_gnt(good, 12, 5000));  // frame count
  dir.write("tall.gnt", damaged_gnt(good, 8, 0x40000));  // height
  dir.write("flat.gnt", damaged_gnt(good, 4, 0));        // width
  dir.write("none.gnt", damaged_gnt(good, 12, 0));       // no frames
  dir.write("sound.wav", "RIFF");
  std::filesystem::create_directory(dir.file("folder"));
  const std::string raw = dir.file("clip.raw"), out = dir.file("out.gnt");
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"encode " + raw + " " + out + " --period", 2, "--period needs a number"},
      {"encode " + raw + " " + out + " --period fast", 2, "--period needs a number"},
      {"encode " + raw + " " + out + " --audio", 2, "--audio needs a file name"},
      {"encode " + raw + " " + out + " --interlaced --doubled", 2,
       "--interlaced and --doubled cannot be combined"},
      {"encode " + raw + " " + out + " --raw-audio", 2, "--raw-audio needs --audio"},
      {"encode " + raw + " " + raw, 2,
       "Output filename must be different than the input filename."},
      {"encode " + raw + " " + dir.path() + "/./clip.raw", 2,
       "Output filename must be different than the input filename."},
      {"encode " + raw + " " + out + " --audio " + out, 2,
       "Output filename must be different than the input filename."},
      {"encode " + raw + " " + out + " --audio " + dir.file("gone.wav"), 1,
       "gone.wav: No such file"},
      {"encode " + dir.file("missing.raw") + " " + out, 1, "missing.raw: No such file"},
      {"encode " + raw + " " + dir.file("folder"), 1, "folder: Is a directory"},
      {"encode " + raw + " " + dir.file("nowhere/out.gnt"), 1,
       "cannot write " + dir.file("nowhere/out.gnt") + ": No such file or directory"},
      {"info " + dir.file("missing.gnt"), 1, "missing.gnt: No such file"},
      {"info " + dir.file("tables.gnt"), 1, "tables.gnt is damaged: frame table runs past the end"},
      {"info " + dir.file("tall.gnt"), 1, "tall.gnt is damaged: height is larger than 32768"},
      {"decode " + dir.file("flat.gnt") + " " + dir.file("d"), 1,
       "flat.gnt is damaged: width is 0"},
      {"decode " + dir.file("none.gnt") + " " + dir.file("d"), 1,
       "none.gnt is damaged: frame count is 0"},
      {"decode " + dir.file("good.gnt") + " " + raw, 1, "clip.raw: not a directory"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_orx(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    EXPECT_EQ(run.output.find(".orx-"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(".tmp"), std::string::npos) << run.output;
  }
  // None of them left a file behind or touched the input.
  EXPECT_EQ(dir.read("clip.raw"), raw_clip(pictures));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".orx-", 0), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(dir.file("d")));
  for (const char* help : {"-h", "--help", "help", "encode --help", "encode -h"}) {
    const ToolRun run = run_orx(help);
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.output.rfind("usage: orx", 0), 0u) << help << ": " << run.output;
  }
}

// Raw frame files that claim more than they hold: the encoder's memory is
// bounded by the input, a repeated picture is shared, and what cannot be
// held is a clear error, never a crash.
TEST(OrxTool, HostileRawFramesAreBoundedByTheFile) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  auto raw_header = [](uint32_t frames, uint32_t w, uint32_t h) {
    std::string raw = "RAWB";
    put32(raw, frames);
    put32(raw, w);
    put32(raw, h);
    put32(raw, 0xFFFFFFD8u);
    return raw;
  };
  // 420 bytes asking for 100 frames of 16384 x 16384 kept pictures.
  std::string huge = raw_header(100, 16384, 16384);
  for (int i = 0; i < 100; ++i) put32(huge, 2);
  // One 256 x 256 picture kept for 20,000 frames: shared, it encodes in
  // little memory (a copy per frame would take 1.3 GB).
  std::string still = raw_header(20000, 256, 256);
  put32(still, 1);
  still += std::string(256 * 256, '\x05');
  for (int i = 1; i < 20000; ++i) put32(still, 2);
  // More frames than tags.
  std::string counted = raw_header(0x7FFFFFFF, 4, 4);
  put32(counted, 1);
  counted += std::string(16, '\x01');
  dir.write("huge.raw", huge);
  dir.write("still.raw", still);
  dir.write("counted.raw", counted);
  struct Case {
    const char* file;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"huge.raw", 1, "16384 x 16384 cannot fit in the file"},
      {"counted.raw", 1, "2147483647 frames cannot fit in the file"},
      {"still.raw", 0, ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_orx_limited("encode " + dir.file(c.file) + " " + dir.file("out.gnt"));
    EXPECT_EQ(run.status, c.status) << c.file << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.file << ": " << run.output;
  }
  const ToolRun info = run_orx("info " + dir.file("out.gnt"));
  EXPECT_NE(info.output.find("frames: 20000\n"), std::string::npos) << info.output;
}

// A decode that fails half-way (here: the second frame's name is taken by a
// directory) puts nothing in place: the first frame's old file keeps its
// content and no temporary file is left.
TEST(OrxTool, DecodeFailingHalfWayLeavesTheDirectoryAsItWas) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  std::vector<std::string> pictures;
  dir.write("clip.raw", raw_clip(pictures));
  std::filesystem::create_directory(dir.file("out"));
  dir.write("out/frame00001.ppm", "old");
  std::filesystem::create_directory(dir.file("out/frame00002.ppm"));
  const ToolRun run =
      run_orx("decode " + dir.file("clip.raw") + " " + dir.file("out") + " --force");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("frame00002.ppm: it is a directory"), std::string::npos) << run.output;
  EXPECT_EQ(dir.read("out/frame00001.ppm"), "old");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("out")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame00001.ppm", "frame00002.ppm"}));
  // Decoding into the folder that holds the input under a frame's name
  // would replace the input.
  dir.write("loop/frame00001.ppm", raw_clip(pictures));
  const ToolRun self =
      run_orx("decode " + dir.file("loop/frame00001.ppm") + " " + dir.file("loop"));
  EXPECT_EQ(self.status, 2) << self.output;
  EXPECT_NE(self.output.find("Output filename must be different than the input filename."),
            std::string::npos)
      << self.output;
  EXPECT_EQ(dir.read("loop/frame00001.ppm"), raw_clip(pictures));
}

}  // namespace
