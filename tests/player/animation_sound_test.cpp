// ANIMATIONPLAY with sound on the headless audio device, with each flag:
// the sound captured is exactly the animation's track, and the play is
// timed by it, taking as long as the animation lasts (within one frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "platform/headless/headless_audio.h"
#include "support/wav_data.h"

namespace {

using glint::test::plan_of;
using glint::test::wav_data;

using AnimationSound = glint::test::AnimationSoundTest;

// One flag (or combination) of ANIMATIONPLAY and how much longer than the
// animation the play lasts (each fade takes 16 steps of 15 ms).
struct FlagCase {
  uint32_t flags;
  const char* what;
  int extra_ms;
};

constexpr int kFadeMs = 16 * 15;

const FlagCase kFlagCases[] = {
    {0x0, "plain", 0},
    {0x1, "no_skip", 0},
    {0x2, "whole_file", 0},
    {0x4, "no_frame_waits", 0},  // the frames race; the sound is still waited for
    {0x10, "save_background", 0},
    {0x20, "fade_in", kFadeMs},
    {0x40, "fade_out", kFadeMs},
    {0x60, "fade_in_and_out", 2 * kFadeMs},
    {0x70, "fades_and_background", 2 * kFadeMs},
    {0x80, "escape_ends", 0},
    {0x100, "merged", 0},
    {0x200, "palettes_ignored", 0},
    {0x400, "without_window", 0},
};

class AnimationSoundFlags : public AnimationSound,
                            public ::testing::WithParamInterface<FlagCase> {};

// Every sample of the track is heard, in order, and nothing else: no
// silence written while a fade holds the picture, nothing cut at the end.
// The play takes as long as the animation (within a frame), plus its fades.
TEST_P(AnimationSoundFlags, EverySampleIsHeardAndThePlayKeepsItsLength) {
  const FlagCase c = GetParam();
  constexpr uint32_t kRate = 11025;
  constexpr uint32_t kFrames = 10;
  constexpr int32_t kPeriodMs = 100;
  auto plan = plan_of(kFrames, 0, 16, 8, kPeriodMs);
  plan.track_format = kRate;  // 8-bit mono
  plan.samples.resize(kRate * kFrames * kPeriodMs / 1000);
  // Never the silence value 0x80, so silence written into the ring shows.
  for (std::size_t i = 0; i < plan.samples.size(); ++i)
    plan.samples[i] = uint8_t(10 + (i * 7) % 100);
  // A palette on every frame, as animations made from pictures have.
  plan.palette = [](uint32_t) { return glint::test::index_palette(); };
  const std::string path = gnt("sound.gnt", plan);
  {
    // The track stays open only where a sound output takes it.
    Glint* probe = GlintOpen(path.c_str(), GLINT_TRACK(0), -1);
    ASSERT_NE(probe, nullptr);
    const bool track_open = probe->mode_flags & GLINT_TRACK(0);
    GlintClose(probe);
    if (!track_open) GTEST_SKIP() << "no sound output takes the track in this build";
  }
  const std::string capture = dir.file("capture.wav");
  setenv("GLINT_AUDIO_CAPTURE", capture.c_str(), 1);

  const auto r = run("SCREENGRAPHICS OK 64 32\nSYSTEMTIMER T0\nANIMATIONPLAY R 0 0 1 " +
                     std::to_string(c.flags) + " \"" + path + "\"\nSYSTEMTIMER T1\n");
  ASSERT_EQ(r.error(), "");
  EXPECT_EQ(r.var("R"), "1");
  const int took = std::stoi(r.var("T1")) - std::stoi(r.var("T0"));
  const int length = int(kFrames) * kPeriodMs + c.extra_ms;
  EXPECT_GE(took, length - kPeriodMs) << r.var("T0") << " " << r.var("T1");
  EXPECT_LE(took, length + kPeriodMs);

  glint::platform::headless::reset_audio();  // writes the capture
  const std::vector<uint8_t> played = wav_data(capture);
  EXPECT_EQ(played.size(), plan.samples.size());
  EXPECT_TRUE(played == plan.samples) << "the capture differs from the track";
}

INSTANTIATE_TEST_SUITE_P(Flags, AnimationSoundFlags, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
