// orx decode of long inputs: the work per frame does not grow with the
// frames already written (the time for 4x the frames stays near 4x), and
// the same-file guard that makes this cheap still finds the input under
// every name the directory knows it by.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "orx/orx_tool.h"
#include "support/temp_dir.h"

namespace {

using glint::test::TempDir;
using orx_test::raw_clip;
using orx_test::run_orx;
using orx_test::ToolRun;

// Processor seconds (user + system) of the finished children so far.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The best of `runs` processor times of decoding `frames` frames into a
// fresh directory (processor time: on a busy machine the wall clock mostly
// measures the others).
double best_decode_seconds(const TempDir& dir, uint32_t frames, int runs) {
  const std::string input = dir.file("clip" + std::to_string(frames) + ".raw");
  dir.write("clip" + std::to_string(frames) + ".raw", raw_clip(frames));
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const std::string out = dir.file("out" + std::to_string(frames) + "_" + std::to_string(r));
    const double start = children_cpu_seconds();
    const ToolRun run = run_orx("decode " + input + " " + out);
    const double took = children_cpu_seconds() - start;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(out + "/frame" +
                                        std::string(frames < 10000 ? "0" : "") +
                                        std::to_string(frames) + ".ppm"));
    std::filesystem::remove_all(out);
    best = std::min(best, took);
  }
  return best;
}

TEST(OrxDecodeScale, FourTimesTheFramesTakeAboutFourTimesTheTime) {
  REQUIRE_ORX();
  TempDir dir;
  // Once the per-frame work grew with the frames staged so far: 4x the
  // frames took 14x to 16x the time.
  const double small = best_decode_seconds(dir, 1000, 2);
  const double large = best_decode_seconds(dir, 4000, 2);
  // The bound leaves room for the file system, whose own work per new file
  // grows a little with the directory (4x measures 4.3x to 6.4x on a busy
  // machine).
  EXPECT_LE(large, 8.0 * small) << "1,000 frames: " << small << " s, 4,000 frames: " << large
                                << " s";
}

TEST(OrxDecodeScale, TheInputIsFoundUnderEveryNameInTheDirectory) {
  REQUIRE_ORX();
  TempDir dir;
  const std::string clip = raw_clip(3);
  struct Case {
    const char* what;
    const char* input;  // in the output directory
    const char* other;  // a second name for the same file, or null
  };
  const Case cases[] = {
      {"a frame's own name", "frame00002.ppm", nullptr},
      {"a frame's name in other letters", "FRAME00003.PPM", nullptr},
      {"a hard link under a frame's name", "clip.raw", "frame00003.ppm"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = "d" + std::to_string(n++);
    std::filesystem::create_directory(dir.file(folder));
    dir.write(folder + "/" + c.input, clip);
    if (c.other) {
      ASSERT_EQ(link(dir.file(folder + "/" + c.input).c_str(),
                     dir.file(folder + "/" + c.other).c_str()),
                0);
    }
    const ToolRun run = run_orx("decode " + dir.file(folder + "/" + c.input) + " " +
                                dir.file(folder));
    EXPECT_EQ(run.status, 2) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find("Output filename must be different than the input filename."),
              std::string::npos)
        << c.what << ": " << run.output;
    EXPECT_EQ(dir.read(folder + "/" + c.input), clip) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.file(folder + "/frame00001.ppm"))) << c.what;
  }
}

}  // namespace
