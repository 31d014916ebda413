// orx convert and decode give the same bytes, messages and exit statuses
// with one thread and with two (the next frame decoded beside the current
// one), for every kind of movie input, whole or damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "orx_tool.h"
#include "orxutil/ogfile.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace {

using glint::test::TempDir;
using orx_test::run_orx;
using orx_test::ToolRun;

// Moving, smooth true-colour pictures (the dither and the best palette
// have work to do): shot01.bmp to shotNN.bmp.
void write_shots(const TempDir& dir, uint32_t w, uint32_t h, int count) {
  for (int i = 1; i <= count; ++i) {
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &frame[(size_t(y) * w + x) * 4];
        // x and y are unsigned, so x - 4 * i wraps when x is left of the centre, but its square is
        // still right modulo 2^32: for i = 3 and pixel (5, 20), 49 + 0 < 100 puts it in the ball
        // centred at (12, 20).
        const bool ball = (x - 4 * i) * (x - 4 * i) + (y - 20) * (y - 20) < 100;
        p[0] = uint8_t(ball ? 250 : 40 + x * 2 + i * 7);
        p[1] = uint8_t(ball ? 30 : 60 + y * 3);
        p[2] = uint8_t(200 - x - y + i);
      }
    char name[32];
    std::snprintf(name, sizeof name, "shot%02d.bmp", i);
    OGFile* o = OGFileCreate(nullptr, dir.file(name).c_str(), 1, 15, 1, w, h, w, nullptr,
                             OGFILE_OVERWRITE, 0);
    // An ASSERT inside this helper returns only from the helper, leaving later shots unwritten
    // while the test goes on.
    ASSERT_NE(o, nullptr);
    OGFilePut(o, frame.data(), nullptr);
    ASSERT_GT(OGFileClose(o), 0u);
  }
}

// Every file below `folder`, by name, with its bytes.
std::map<std::string, std::string> files_in(const std::string& folder) {
  std::map<std::string, std::string> files;
  // A run that made no folder gives an empty map, which still compares equal to another empty run.
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    std::string bytes;
    char chunk[65536];
    size_t n;
    while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    if (f) std::fclose(f);
    // Keys are paths relative to the folder, so run1 and run2 can be compared file by file.
    files[std::filesystem::relative(entry.path(), folder).string()] = bytes;
  }
  return files;
}

// What a run printed, without the seconds it took and the folder it ran in.
std::string without_times(const std::string& text, const std::string& folder) {
  // Timings such as "12.3 s" become "T s" and the rate with its time left becomes "R", so runs of
  // different speed print the same text.
  std::string out = std::regex_replace(text, std::regex("[0-9]+\\.[0-9] s\\b"), "T s");
  out = std::regex_replace(out, std::regex("[0-9.]+ frames/s  [0-9]+ s left"), "R");
  size_t at;
  while ((at = out.find(folder)) != std::string::npos) out.replace(at, folder.size(), "D");
  return out;
}

struct Outcome {
  // Stays -1 only if no run filled it.
  int status = -1;
  std::string printed;
  std::map<std::string, std::string> files;
};

Outcome run_in(const TempDir& dir, const std::string& words, unsigned threads) {
  const std::string folder = dir.file("run" + std::to_string(threads));
  // Emptied before each run, so files from the previous input cannot be counted as this run's
  // output.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::string line = words;
  // Every OUT takes the folder: "convert 'x' OUT/out.gnt" with 2 threads becomes "convert 'x'
  // <dir>/run2/out.gnt --threads 2".
  for (size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, folder);
  const ToolRun run = run_orx(line + " --threads " + std::to_string(threads));
  return Outcome{run.status, without_times(run.output, folder), files_in(folder)};
}

TEST(OrxThreads, OneAndTwoThreadsWriteTheSameBytesAndMessages) {
  REQUIRE_ORX();
  TempDir dir;
  write_shots(dir, 64, 48, 12);
  const std::string shots = dir.file("shot??.bmp");
  for (const char* made :
       {"raw.avi", "mjpeg.avi --codec mjpeg --quality 90", "anim.flc", "anim.gif --animate"}) {
    // The inputs are made with one thread, so both compared runs read the same bytes.
    const ToolRun run = run_orx("convert '" + shots + "' " + dir.file(made) + " -y --threads 1");
    ASSERT_EQ(run.status, 0) << made << ": " << run.output;
  }
  dir.write("both.lst", dir.file("raw.avi") + " /S3 /E7\n" + dir.file("anim.flc") + "\n");
  // Damage of several kinds: a frame file cut short, a FLIC frame without
  // data, a Motion JPEG frame overwritten in the middle.
  const std::string raw = orx_test::raw_clip(6);
  // The six-frame clip loses its last 8 bytes, cutting the final frame short.
  dir.write("cut.raw", raw.substr(0, raw.size() - 8));
  glint::test::FlicFile flic;
  glint::test::FlicFrame bad;
  // This frame's header claims a size of 0, so it carries no data.
  bad.size_override = 0;
  flic.frames = {glint::test::FlicFrame{{glint::test::literal_chunk(glint::test::Bytes(32, 4))}},
                 bad, glint::test::FlicFrame{}};
  dir.write("bad.flc", flic.bytes());
  std::string mjpeg = dir.read("mjpeg.avi");
  // 400 bytes from the middle of the Motion JPEG file get a k * 7 pattern.
  for (size_t k = mjpeg.size() / 2; k < mjpeg.size() / 2 + 400; ++k) mjpeg[k] = char(k * 7);
  dir.write("hurt.avi", mjpeg);
  const std::string chime = std::string(GLINT_SOURCE_DIR) + "/examples/demo_chime.gnt";

  struct Input {
    std::string name;
    bool damaged;
  };
  const Input inputs[] = {{dir.file("raw.avi"), false},
                          {dir.file("mjpeg.avi"), false},
                          {dir.file("anim.flc"), false},
                          {dir.file("anim.gif"), false},
                          {chime, false},
                          {dir.file("both.lst"), false},
                          {dir.file("cut.raw"), true},
                          {dir.file("bad.flc"), true},
                          {dir.file("hurt.avi"), true}};
  const char* outputs[] = {"convert IN OUT/out.gnt", "convert IN OUT/out.avi",
                           "convert IN OUT/out.flc", "decode IN OUT/frames"};
  const char* strict = "convert IN OUT/out.gnt --strict";
  for (const Input& input : inputs) {
    std::vector<const char*> runs(std::begin(outputs), std::end(outputs));
    // Only damaged inputs also get a strict run, which is where strict and lenient outcomes
    // differ.
    if (input.damaged) runs.push_back(strict);
    for (const char* output : runs) {
      std::string words = output;
      words.replace(words.find("IN"), 2, "'" + input.name + "'");
      SCOPED_TRACE(words);
      const Outcome one = run_in(dir, words, 1);
      const Outcome two = run_in(dir, words, 2);
      EXPECT_EQ(one.status, two.status);
      EXPECT_EQ(one.printed, two.printed);
      EXPECT_TRUE(one.files == two.files)
          << one.files.size() << " files against " << two.files.size();
      // Whole inputs end with 0; damaged ones end with 1 under --strict and 3 otherwise. The test
      // compares pointers, which holds only because the strict pointer itself was pushed into
      // runs.
      const int expected = !input.damaged ? 0 : output == strict ? 1 : 3;
      EXPECT_EQ(one.status, expected) << one.printed;
      // A status of 3 still has to leave output behind, as a success does.
      if (one.status == 0 || one.status == 3) {
        EXPECT_FALSE(one.files.empty());
      }
    }
  }
}

TEST(OrxThreads, TheThreadCountIsChecked) {
  REQUIRE_ORX();
  struct Case {
    const char* words;
    const char* message;
  };
  const Case cases[] = {
      {"convert a.avi b.gnt --threads 0", "--threads takes 1 to 64, not '0'"},
      {"convert a.avi b.gnt --threads", "--threads takes 1 to 64, not ''"},
      {"decode a.avi d --threads two", "--threads takes 1 to 64, not 'two'"},
      {"decode a.avi d --threads 65", "--threads takes 1 to 64, not '65'"},
      {"info a.avi --threads 2", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const ToolRun run = run_orx(c.words);
    // Every bad use, including --threads on info, gives status 2 with a message naming the value.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // The variable is checked as the option is.
  setenv("ORX_THREADS", "many", 1);
  const ToolRun bad_variable = run_orx("decode a.avi d");
  unsetenv("ORX_THREADS");
  EXPECT_EQ(bad_variable.status, 2);
  EXPECT_NE(bad_variable.output.find("ORX_THREADS='many' is not a number of threads"),
            std::string::npos)
      << bad_variable.output;
}

}  // namespace
