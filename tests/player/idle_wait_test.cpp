// Idle waits sleep: a wait for a key, a delay and the wait between frames
// block on the platform's message wait instead of spinning, and frames
// still come on time. Headless, the message pumps during a wait show
// whether it slept; on SDL the process's processor time shows it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "animation_fixture.h"
#include "glintscr_harness.h"
#include "platform/headless/headless_video.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using glint::test::AnimationTest;
using glint::test::plan_of;
namespace headless = glint::platform::headless;

class IdleWait : public AnimationTest {};

// A spinning wait pumps once a millisecond (a yield); a sleeping one wakes
// only for messages, its deadline and the longest sleep of a second.
TEST_F(IdleWait, WaitsForAKeyOrADelaySleepInsteadOfPumping) {
  struct Case {
    const char* line;
    int took_ms;
  };
  const Case cases[] = {
      {"INPUTCHARORDELAY K 3000", 3000},
      {"DELAY 3000", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    headless::load_input("@60000 key A\n");  // keeps the wait from ending early
    const uint64_t before = headless::pumps();
    const auto r = run(std::string("SCREENGRAPHICS OK 64 32\nSYSTEMTIMER T0\n") + c.line +
                       "\nSYSTEMTIMER T1\n");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(std::stoi(r.var("T1")) - std::stoi(r.var("T0")), c.took_ms);
    EXPECT_LT(headless::pumps() - before, 40u);
  }
}

// Frames without sound are timed by the clock: each ANIMATIONDELAY ends
// exactly when its frame is due, and the waits sleep through the period.
TEST_F(IdleWait, FramesStayOnTimeWhileTheWaitsSleep) {
  constexpr int kPeriodMs = 40;
  const std::string path = gnt("clock.gnt", plan_of(6, 0, 16, 8, kPeriodMs));
  const uint64_t before = headless::pumps();
  const auto r = run("SCREENGRAPHICS OK 64 32\nANIMATIONOPEN A 0 \"" + path +
                     "\"\n"
                     "ANIMATIONADVANCE A\nANIMATIONDELAY A\nSYSTEMTIMER T0\n"
                     "ANIMATIONADVANCE A\nANIMATIONDELAY A\nSYSTEMTIMER T1\n"
                     "ANIMATIONADVANCE A\nANIMATIONDELAY A\nSYSTEMTIMER T2\n"
                     "ANIMATIONADVANCE A\nANIMATIONDELAY A\nSYSTEMTIMER T3\n"
                     "SYSTEMTIMER P0\nANIMATIONPLAY R 0 0 1 0 \"" +
                     path + "\"\nSYSTEMTIMER P1\n");
  ASSERT_EQ(r.error(), "");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(
        std::stoi(r.var("T" + std::to_string(i))) - std::stoi(r.var("T" + std::to_string(i - 1))),
        kPeriodMs)
        << "frame " << i;
  }
  // Six frames, the last one held for its period.
  EXPECT_EQ(std::stoi(r.var("P1")) - std::stoi(r.var("P0")), 6 * kPeriodMs);
  // About one or two pumps a frame, where a spinning wait would pump
  // once a millisecond (more than 400 times here).
  EXPECT_LT(headless::pumps() - before, 100u);
}

#if defined(GLINT_HAVE_SDL)
// True when the test runs on a real (virtual) X server: SDL's X11 driver
// then sleeps in the event wait for real.
bool on_x11() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && std::string(driver) == "x11" && std::getenv("DISPLAY");
}

// Runs glintscr on SDL (its own process: the timer and the back-end stay as
// a user's run has them), on the X server when there is one, else on SDL's
// dummy video driver, and returns the processor time it used, in seconds,
// or a negative number when it did not run.
double glintscr_cpu_seconds(const std::string& program, const std::string& script) {
  glint::test::ChildSpec spec;
  // --no-about: the closing box would wait for a click on a real X server.
  spec.argv = {program, "--no-about", script};
  spec.environment = {{"GLINT_PLATFORM", "sdl"},
                      {"SDL_AUDIODRIVER", "dummy"},
                      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
  if (!on_x11()) {
    spec.environment.push_back({"SDL_VIDEODRIVER", "dummy"});
    spec.environment.push_back({"DISPLAY", ":glint-test"});
  }
  spec.time_limit_seconds = 60;
  const glint::test::ChildRun run = glint::test::run_child(spec);
  if (run.timed_out) ADD_FAILURE() << "glintscr did not end within a minute";
  if (run.exit_status < 0 || run.exit_status == 127) return -1;
  const rusage& usage = run.usage;
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// On SDL INPUTCHAR sleeps on the event queue: two seconds of waiting for a
// key cost the process well under 5% of one processor on an X server. SDL's
// dummy driver has no event wait of its own (it looks every millisecond,
// about 2.5% of a processor in a plain build, more under the sanitizers and
// a loaded machine), so there the bound is 15%: a wait that spins takes
// most of a processor either way. A run that does not wait is the baseline
// taken off (start-up and the window).
TEST(IdleWaitSdl, WaitingForAKeyUsesAlmostNoProcessor) {
  GLINT_REQUIRE_GLINTSCR();
  glint::test::TempDir dir;
  auto script = [&](int wait_ms) {
    const std::string path = dir.file("wait" + std::to_string(wait_ms) + ".gs");
    std::ofstream(path) << "SCREENGRAPHICS OK 64 32\nIF %OK% = 0 GOTO \"end\"\n"
                        << "INPUTCHARORDELAY K " << wait_ms << "\n:end\n";
    return path;
  };
  const std::string program = *glint::player::test::glintscr_program();
  const double baseline = glintscr_cpu_seconds(program, script(0));
  if (baseline < 0) GTEST_SKIP() << "glintscr does not run on SDL here";
  const auto start = std::chrono::steady_clock::now();
  const double waiting = glintscr_cpu_seconds(program, script(2000));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_GE(waiting, 0);
  if (seconds < 2.0) GTEST_SKIP() << "no SDL window here (the wait did not run)";
  const double share = (waiting - baseline) / 2.0;
  EXPECT_LT(share, on_x11() ? 0.05 : 0.15) << "processor share while waiting: " << share;
}
#endif

}  // namespace
