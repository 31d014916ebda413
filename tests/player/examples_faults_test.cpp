// The examples that `make demo` runs, with the faults a user meets: an
// animation file missing beside the script, the window closed while the
// ball plays. Each run ends normally and its trace shows the path taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "glintscr_harness.h"

namespace glint::player::test {
namespace {

namespace fs = std::filesystem;
using glint::test::TempDir;

// The examples in the directory as `make demo` sees them (examples/ and
// build/ at the top), without the files named.
void copy_examples(const TempDir& dir, const std::vector<std::string>& missing = {}) {
  const fs::path examples = std::string(GLINT_SOURCE_DIR) + "/examples";
  fs::copy(examples, dir.file("examples"), fs::copy_options::recursive);
  for (const std::string& name : missing) fs::remove(dir.file("examples/" + name));
  fs::create_directories(dir.file("build"));
}

// The steps must appear in this order as lines the script wrote (the
// trace also shows each command, DEBUGTEXT lines not taken included); the
// absent texts not at all.
void expect_path(const std::string& trace, const std::vector<std::string>& steps,
                 const std::vector<std::string>& absent) {
  size_t at = 0;
  for (const std::string& step : steps) {
    const size_t found = trace.find("\n" + step + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << "missing: " << step << "\n" << trace;
    at = found + step.size();
  }
  for (const std::string& text : absent)
    EXPECT_EQ(trace.find("\n" + text + "\r\n"), std::string::npos) << "unexpected: " << text << "\n"
                                                                   << trace;
}

TEST(ExampleFaults, DemoWithoutItsAnimationsTakesTheOtherPath) {
  GLINT_REQUIRE_GLINTSCR();
  const std::string no_ball = "No ball: examples/demo.gnt cannot be opened";
  const std::string no_chime = "No chime: examples/demo_chime.gnt cannot be opened";
  const std::string stepping = "Stepping through the 48 frames of the ball";
  const struct {
    std::vector<std::string> missing;
    std::vector<std::string> steps;
    std::vector<std::string> absent;
  } cases[] = {
      {{}, {"ANIMATIONPLAY gave 1", stepping, "The end"}, {no_ball, no_chime}},
      {{"demo.gnt"}, {"ANIMATIONPLAY gave 1", no_ball, "The end"}, {stepping, no_chime}},
      {{"demo_chime.gnt"}, {"ANIMATIONPLAY gave 0", no_chime, stepping, "The end"}, {no_ball}},
      {{"demo.gnt", "demo_chime.gnt"}, {no_chime, no_ball, "The end"}, {stepping}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing.empty() ? "nothing missing" : "without " + c.missing.front());
    TempDir dir;
    copy_examples(dir, c.missing);
    const GlintscrRun run = run_glintscr(dir, {"examples/demo.gs"});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("[Error]"), std::string::npos) << run.standard_error;
    expect_path(dir.read("build/demo-trace.txt"), c.steps, c.absent);
  }
}

TEST(ExampleFaults, MenuLeavesWhenTheWindowIsClosedDuringThePlay) {
  GLINT_REQUIRE_GLINTSCR();
  // The first button at 200 ms starts the ball, which plays for about two
  // virtual seconds; the close comes 600 ms into it. A "2" long after
  // would play the ball twice if the close had been lost.
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> steps;
  } cases[] = {
      // The close request alone: the play stops and INPUTCHAR reads it.
      {"close",
       "@200 click 60 70\n@800 close\n@60000 char 2\n",
       {"Choice: once", "ANIMATIONPLAY gave 1", "Choice: ALT F4", "The end"}},
      // A desktop also takes the window away after the close, as SDL does
      // with the last window: no window is left to draw the menu in.
      {"close and quit",
       "@200 click 60 70\n@800 close\n@800 quit\n@60000 char 2\n",
       {"Choice: once", "ANIMATIONPLAY gave 1", "The window was closed", "The end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_examples(dir);
    dir.write("input.txt", c.input);
    const GlintscrRun run =
        run_glintscr(dir, {"examples/menu.gs"}, {{"GLINT_INPUT", dir.file("input.txt")}});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("[Error]"), std::string::npos) << run.standard_error;
    expect_path(dir.read("build/menu-trace.txt"), c.steps, {"Choice: 2", "Leave?"});
  }
}

TEST(ExampleFaults, MenuWithoutTheBallSaysSoAndCarriesOn) {
  GLINT_REQUIRE_GLINTSCR();
  TempDir dir;
  copy_examples(dir, {"demo.gnt"});
  dir.write("input.txt", "@200 click 60 70\n@1000 char q\nanswer yes\n");
  const GlintscrRun run =
      run_glintscr(dir, {"examples/menu.gs"}, {{"GLINT_INPUT", dir.file("input.txt")}});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error.find("[Error]"), std::string::npos) << run.standard_error;
  expect_path(dir.read("build/menu-trace.txt"),
              {"Choice: once", "ANIMATIONPLAY gave 0",
               "No ball: examples/demo.gnt cannot be opened", "Choice: q", "Leave? 4", "The end"},
              {"The window was closed"});
}

// What the menu relies on: with flag 0x80 a window close ends the play at
// once and stays queued, alone, for INPUTCHAR; without the flag the play
// runs to its end and the close still waits.
TEST(ExampleFaults, CloseDuringAnEscapablePlayEndsItAndStaysQueued) {
  GLINT_REQUIRE_GLINTSCR();
  const std::string script =
      "DEBUGFILE \"trace.txt\"\n"
      "SCREENGRAPHICS OK 320 200\n"
      "SYSTEMTIMER T0\n"
      "SYSTEMCOMMANDLINE FLAGS\n"
      "ANIMATIONPLAY P -1 -1 1 FLAGS \"ball.gnt\"\n"
      "SYSTEMTIMER T1\n"
      "COMPUTE D = T1 - T0\n"
      "INPUTCHAR K\n" +
      show("D") + show("K");
  const auto run_with = [&](const std::string& flags, const std::string& input, int& elapsed,
                            std::string& key) {
    TempDir dir;
    fs::copy_file(std::string(GLINT_SOURCE_DIR) + "/examples/demo.gnt", dir.file("ball.gnt"));
    dir.write("input.txt", input);
    dir.write("play.gs", script);
    const GlintscrRun run =
        run_glintscr(dir, {"play.gs", flags}, {{"GLINT_INPUT", dir.file("input.txt")}});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    elapsed = std::stoi("0" + shown(dir, "D"));
    key = shown(dir, "K");
  };
  int whole = 0, stopped = 0, unflagged = 0;
  std::string key;
  // A "z" long after the play: what INPUTCHAR reads first shows what the
  // play left in the queue.
  run_with("128", "@100000 char z\n", whole, key);
  EXPECT_GT(whole, 1000);
  run_with("128", "@200 char a\n@500 close\n@501 char b\n@100000 char z\n", stopped, key);
  EXPECT_LT(stopped, whole / 2);
  EXPECT_EQ(key, "ALT F4");
  run_with("0", "@200 char a\n@500 close\n@100000 char z\n", unflagged, key);
  EXPECT_GE(unflagged, whole);
  EXPECT_EQ(key, "a");  // without the flag nothing is taken from the queue
}

}  // namespace
}  // namespace glint::player::test
