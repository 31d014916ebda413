// glintscr's own options and the environment it checks before a script
// runs: --help, --no-about, and settings it cannot honour (a back-end that
// cannot run here, scripted input that cannot be read), each refused with
// one line on standard error and a failing exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "glintscr_harness.h"
#include "player/engine/startup.h"

namespace glint::player::test {
namespace {

using glint::test::TempDir;

// Leaves a trace, so a test can tell whether the script ran at all.
const std::string kScript =
    "DEBUGFILE \"trace.txt\"\n"
    "SYSTEMCOMMANDLINE WORDS\n" +
    show("WORDS");

// SDL's look at the desktop session leaves D-Bus allocations that the
// leak checker of a sanitized build would add to standard error.
const std::string kDbusLeaksAllowed =
    "suppressions=" + std::string(GLINT_SOURCE_DIR) + "/tests/lsan-x11.supp:print_suppressions=0";

bool one_line(const std::string& text) {
  return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

TEST(GlintscrOptions, HelpPrintsTheUsageAndRunsNothing) {
  GLINT_REQUIRE_GLINTSCR();
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"-h"}, {"-h", "show.gs"}, {"--no-about", "--help"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    TempDir dir;
    dir.write("show.gs", kScript);
    dir.write("autoexec.gs", kScript);
    const GlintscrRun run = run_glintscr(dir, arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, kUsageText);
    EXPECT_EQ(run.standard_error, "");  // no syntax box, no about box
    EXPECT_EQ(dir.read("trace.txt"), "");
  }
}

TEST(GlintscrOptions, OptionsLeadOnlyAndUnknownOnesAreRefused) {
  GLINT_REQUIRE_GLINTSCR();
  TempDir dir;
  dir.write("show.gs", kScript);
  // After the script name the words are the script's, options or not.
  GlintscrRun run = run_glintscr(dir, {"show.gs", "-h", "--no-about"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(shown(dir, "WORDS"), "-h --no-about");
  EXPECT_EQ(run.standard_error, headless_box(kAboutCaption, kAboutText));

  TempDir other;
  other.write("show.gs", kScript);
  run = run_glintscr(other, {"--no-abuot", "show.gs"});
  EXPECT_EQ(run.exit_status, kExitUsage);
  EXPECT_TRUE(one_line(run.standard_error)) << run.standard_error;
  EXPECT_NE(run.standard_error.find("unknown option --no-abuot"), std::string::npos);
  EXPECT_EQ(other.read("trace.txt"), "");

  // "--" ends the options: a script whose name begins with dashes runs.
  other.write("--odd.gs", kScript);
  run = run_glintscr(other, {"--", "--odd.gs", "a"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(shown(other, "WORDS"), "a");
}

TEST(GlintscrOptions, TheAboutBoxCanBeTurnedOff) {
  GLINT_REQUIRE_GLINTSCR();
  const std::string about = headless_box(kAboutCaption, kAboutText);
  const struct {
    std::vector<std::string> arguments;
    Environment environment;
    bool box;
  } cases[] = {
      {{"show.gs"}, {}, true},
      {{"--no-about", "show.gs"}, {}, false},
      {{"show.gs"}, {{"GLINT_NO_ABOUT", "1"}}, false},
      {{"show.gs"}, {{"GLINT_NO_ABOUT", "0"}}, true},
      {{"show.gs"}, {{"GLINT_NO_ABOUT", ""}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() +
                 (c.environment.empty() ? "" : " with GLINT_NO_ABOUT=" + *c.environment[0].second));
    TempDir dir;
    dir.write("show.gs", kScript);
    const GlintscrRun run = run_glintscr(dir, c.arguments, c.environment);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(shown(dir, "WORDS"), "");  // the script ran (no words for it)
    EXPECT_EQ(run.standard_error, c.box ? about : "");
  }
  // A script error still shows its error box, only the about box goes.
  TempDir dir;
  dir.write("bad.gs", "VARSET\n");
  const GlintscrRun run = run_glintscr(dir, {"--no-about", "bad.gs"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_error.rfind("[Error]\n", 0), 0u) << run.standard_error;
  EXPECT_EQ(run.standard_error.find(about), std::string::npos);
}

TEST(GlintscrOptions, SettingsThatCannotBeHonouredAreRefused) {
  GLINT_REQUIRE_GLINTSCR();
  TempDir dir;
  dir.write("show.gs", kScript);
  const std::string subdirectory = dir.file("show.gs") + ".d";
  ASSERT_TRUE(std::filesystem::create_directory(subdirectory));
  const struct {
    Environment environment;
    std::string line;  // what the one line on standard error says
  } cases[] = {
      // No display: SDL was asked for and must not quietly turn headless.
      {{{"GLINT_PLATFORM", "sdl"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       "glintscr: GLINT_PLATFORM=sdl"},
      // A display nobody answers at: no quiet fallback to SDL's drivers
      // that show nothing.
      {{{"GLINT_PLATFORM", "sdl"},
        {"DISPLAY", ":glint-nowhere"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"LSAN_OPTIONS", kDbusLeaksAllowed}},
       "glintscr: GLINT_PLATFORM=sdl"},
      {{{"GLINT_PLATFORM", "vga"}}, "glintscr: GLINT_PLATFORM=vga names no back-end"},
      {{{"GLINT_INPUT", "no-such-input.txt"}},
       "glintscr: GLINT_INPUT names no-such-input.txt, which cannot be read: No such file"},
      {{{"GLINT_INPUT", subdirectory}},
       "glintscr: GLINT_INPUT names " + subdirectory + ", which cannot be read: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const GlintscrRun run = run_glintscr(dir, {"show.gs"}, c.environment);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(one_line(run.standard_error)) << run.standard_error;
    EXPECT_EQ(run.standard_error.rfind(c.line, 0), 0u) << run.standard_error;
    EXPECT_EQ(dir.read("trace.txt"), "");  // nothing ran, no box was shown
  }
  // Scripted input given as lines, or as a file that exists, is fine.
  dir.write("input.txt", "key a\n");
  for (const std::string& input : {std::string("=key a"), dir.file("input.txt")}) {
    const GlintscrRun run = run_glintscr(dir, {"show.gs"}, {{"GLINT_INPUT", input}});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  }
}

}  // namespace
}  // namespace glint::player::test
