// orx's status display as users meet it: a terminal (a real pseudo-terminal
// under tmux) shows the title and one line redrawn in place, and Ctrl-C
// asks whether to cancel; without a terminal an interrupt cancels at once.
// A cancelled conversion leaves no output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "orxutil/ogfile.h"
#include "support/temp_dir.h"

namespace {

using glint::test::TempDir;

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Enough true-colour frames (one palette each) that the conversion is
// still running when it is interrupted.
void write_frames(const TempDir& dir, int count) {
  const uint32_t w = 160, h = 120;
  std::vector<uint8_t> frame(size_t(w) * h * 4);
  const std::string name = dir.file("in.bmp");
  OGFile* o = OGFileCreate(nullptr, name.c_str(), uint32_t(count), 15, 1, w, h, w, nullptr,
                           OGFILE_OVERWRITE, 0);
  ASSERT_NE(o, nullptr);
  uint32_t seed = 1;
  for (int f = 0; f < count; ++f) {
    for (auto& v : frame) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    OGFilePut(o, frame.data(), nullptr);
  }
  ASSERT_GT(OGFileClose(o), 0u);
}

struct Tmux {
  std::string socket = "glint-test-" + std::to_string(getpid());
  std::string run(const std::string& arguments) const {
    return capture("tmux -L " + socket + " " + arguments);
  }
  ~Tmux() { run("kill-server"); }
  // Waits up to `seconds` for `text` on the pane.
  bool wait_for(const std::string& text, int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
      if (run("capture-pane -p -t t").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

TEST(OrxStatus, CtrlCOnATerminalAsksAndCancelsCleanly) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  write_frames(dir, 200);
  const std::string orx = std::getenv("GLINT_ORX");
  Tmux tmux;
  const std::string command = "env -u ORX_STATUS " + orx + " convert '" + dir.file("in???.bmp") +
                              "' " + dir.file("out.gnt") + " /U1; echo EXIT=\\$? > " +
                              dir.file("exit.txt") + "; sleep 30";
  tmux.run("new-session -d -s t -x 150 -y 12 \"" + command + "\"");
  ASSERT_TRUE(tmux.wait_for("orx convert - ", 60)) << tmux.run("capture-pane -p -t t");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The first Ctrl-C asks; No goes on.
  tmux.run("send-keys -t t C-c");
  ASSERT_TRUE(tmux.wait_for("Do you want to cancel? [y/N]", 20))
      << tmux.run("capture-pane -p -t t");
  tmux.run("send-keys -t t n Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(exists(dir.file("exit.txt")));
  // The second one, answered Yes, ends it: exit status 130 and no output.
  tmux.run("send-keys -t t C-c");
  for (int i = 0; i < 200; ++i) {
    const std::string pane = tmux.run("capture-pane -p -t t");
    if (pane.find("[y/N]") != pane.rfind("[y/N]")) break;  // the second question
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  tmux.run("send-keys -t t y Enter");
  for (int i = 0; i < 300 && !exists(dir.file("exit.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(dir.read("exit.txt"), "EXIT=130\n");
  EXPECT_FALSE(exists(dir.file("out.gnt")));
  EXPECT_TRUE(tmux.wait_for("interrupted", 5)) << tmux.run("capture-pane -p -t t");
}

TEST(OrxStatus, AnInterruptWithoutATerminalCancelsAtOnce) {
  TempDir dir;
  write_frames(dir, 200);
  const std::string orx = std::getenv("GLINT_ORX");
  // A log of the conversion; the interrupt comes once the display is up.
  dir.write("run.sh", "ORX_STATUS=log " + orx + " convert '" + dir.file("in???.bmp") + "' " +
                          dir.file("out.flc") + " /U1 2>" + dir.file("log.txt") + " &\n" +
                          "pid=$!\n"
                          "i=0\n"
                          "while [ $i -lt 600 ] && ! grep -q 'orx convert: ' " +
                          dir.file("log.txt") + " 2>/dev/null; do sleep 0.1; i=$((i+1)); done\n" +
                          "sleep 0.5\n"
                          "kill -INT $pid\n"
                          "wait $pid\n"
                          "echo $?\n");
  const std::string status = capture("sh " + dir.file("run.sh"));
  EXPECT_EQ(status, "130\n") << dir.read("log.txt");
  EXPECT_FALSE(exists(dir.file("out.flc")));
  EXPECT_NE(dir.read("log.txt").find("orx convert: "), std::string::npos) << dir.read("log.txt");
}

}  // namespace
