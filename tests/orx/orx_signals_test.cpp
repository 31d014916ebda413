// Termination signals at any moment of a run clean up as a cancel does:
// no hidden temporary file, no partial series, older files kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// `frames` 160 x 120 frames of moving stripes: enough work to be caught
// half-way.
std::string moving_clip(uint32_t frames) {
  std::string raw = "RAWB";
  put32(raw, frames);
  put32(raw, 160);
  put32(raw, 120);
  put32(raw, 0xFFFFFFD8u);  // 40 ms
  put32(raw, 0);
  for (int i = 0; i < 768; ++i) raw.push_back(char(i * 7));
  for (uint32_t f = 0; f < frames; ++f) {
    put32(raw, 1);
    for (uint32_t y = 0; y < 120; ++y)
      for (uint32_t x = 0; x < 160; ++x) raw.push_back(char((x * 3 + y * 5 + f * 11) ^ (x * y)));
  }
  return raw;
}

// Starts orx with `words` (no shell), standard input and output on
// /dev/null, the status display in log mode.
pid_t start_orx(const std::vector<std::string>& words) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("ORX_STATUS", "log", 1);
  freopen("/dev/null", "r", stdin);
  freopen("/dev/null", "w", stdout);
  freopen("/dev/null", "w", stderr);
  std::vector<char*> argv;
  const char* orx = std::getenv("GLINT_ORX");
  argv.push_back(const_cast<char*>(orx));
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  execv(orx, argv.data());
  _exit(127);
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory))
    names.insert(e.path().filename().string());
  return names;
}

TEST(OrxSignals, TerminationAtAnyMomentLeavesNothingHalfWritten) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  // Frames enough to be caught half-way, few enough for 5 x 7 runs under
  // the sanitizers on a loaded machine.
  constexpr uint32_t kFrames = 40;
  dir.write("clip.raw", moving_clip(kFrames));
  ASSERT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt")).status, 0);
  // 8-bit sound at 22050 Hz as long as the frames, for a run with a sound
  // stage.
  std::string wav = "RIFF";
  const uint32_t samples = 22050 * kFrames * 40 / 1000;
  put32(wav, 36 + samples);
  wav += "WAVEfmt ";
  put32(wav, 16);
  put32(wav, 1 | 1u << 16);  // PCM, mono
  put32(wav, 22050);
  put32(wav, 22050);
  put32(wav, 1 | 8u << 16);  // 1 byte a sample, 8 bits
  wav += "data";
  put32(wav, samples);
  for (uint32_t i = 0; i < samples; ++i) wav.push_back(char(128 + ((i * 37) % 61) - 30));
  dir.write("sound.wav", wav);
  dir.write("old.gnt", "old");
  struct Case {
    std::vector<std::string> words;
    std::string output;  // the file, the first of a series, or the decode folder
    bool series;
  };
  const Case cases[] = {
      {{"convert", dir.file("clip.gnt"), dir.file("old.gnt"), "--force"}, "old.gnt", false},
      {{"convert", dir.file("clip.gnt"), dir.file("out.png")}, "out00.png", true},
      {{"encode", dir.file("clip.raw"), dir.file("old.gnt"), "--force"}, "old.gnt", false},
      {{"encode", dir.file("clip.raw"), dir.file("old.gnt"), "--audio", dir.file("sound.wav"),
        "--force"},
       "old.gnt",
       false},
      {{"decode", dir.file("clip.gnt"), dir.file("frames")}, "frames", false},
  };
  // Moments spread over a run, the last ones close to its end: a run that
  // has put its files in place may still be reporting or exiting (slowly,
  // on a loaded machine), and a signal then must not turn a complete run
  // into a killed one with its files left.
  const double moments[] = {0.1, 0.3, 0.5, 0.7, 0.85, 0.95};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.output);
    const bool folder = c.words[0] == "decode";
    // A whole run: how long it takes, and what it leaves.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(start_orx(c.words)), 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    const std::set<std::string> complete = names_in(dir.path());
    const std::set<std::string> complete_folder =
        folder ? names_in(dir.file("frames")) : std::set<std::string>{};
    const std::string complete_file = folder || c.series ? "" : dir.read(c.output);
    std::filesystem::remove_all(dir.file("frames"));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("out", 0) == 0) std::filesystem::remove(e.path());
    dir.write("old.gnt", "old");
    const std::set<std::string> before = names_in(dir.path());
    if (c.series) {
      ASSERT_EQ(complete.size(), before.size() + kFrames);
    }
    for (size_t step = 0; step < std::size(moments); ++step) {
      const int signal_number = step % 2 ? SIGHUP : SIGTERM;
      const pid_t pid = start_orx(c.words);
      std::this_thread::sleep_for(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(whole * moments[step]));
      kill(pid, signal_number);
      const int status = wait_for(pid);
      const std::set<std::string> after = names_in(dir.path());
      for (const std::string& name : after)
        EXPECT_EQ(name.rfind(".orx-", 0), std::string::npos) << name << " at step " << step;
      if (status == 0) {
        // Finished, or the signal came once the files were in place: the
        // outputs are complete.
        EXPECT_EQ(after, complete) << "step " << step;
        if (folder) {
          EXPECT_EQ(names_in(dir.file("frames")), complete_folder) << "step " << step;
        } else if (!c.series) {
          EXPECT_EQ(dir.read(c.output), complete_file) << "step " << step;
        }
      } else {
        // A cancel (130), or killed before the display that holds the
        // signals was open (nothing had been written then).
        EXPECT_TRUE(status == 130 || status == 128 + signal_number) << status << " step " << step;
        EXPECT_EQ(after, before) << "step " << step;
        EXPECT_EQ(dir.read("old.gnt"), "old") << "step " << step;
      }
      // Back to the state before the run.
      std::filesystem::remove_all(dir.file("frames"));
      for (const std::string& name : after)
        if (!before.count(name)) std::filesystem::remove(dir.file(name));
      dir.write("old.gnt", "old");
    }
  }
}

}  // namespace
