// ANIMATIONPLAY of an animation whose track is in the transform coding: the
// sound captured on the headless device is exactly what the track's
// decoder makes of the chunks, in both transform forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "platform/headless/headless_audio.h"
#include "support/dorn_audio_builder.h"
#include "support/wav_data.h"

namespace {

using glint::test::plan_of;
using glint::test::wav_data;

using AnimationTransformSound = glint::test::AnimationSoundTest;

TEST_F(AnimationTransformSound, TheCaptureIsTheDecodedTrack) {
  struct Case {
    uint32_t rate, channels, form;
  };
  for (const Case& c :
       {Case{44100, 2, GLINT_FORMAT_TRANSFORM_DCT}, Case{22050, 1, GLINT_FORMAT_TRANSFORM_DFT}}) {
    SCOPED_TRACE(c.rate);
    constexpr uint32_t kFrames = 8;
    constexpr int32_t kPeriodMs = 100;
    const uint64_t share = uint64_t(c.rate) * 2 * c.channels * kPeriodMs / 1000;
    const glint::test::CodedTrack coded = glint::test::code_track(
        glint::test::tone_pcm(c.rate, c.channels, c.rate), c.rate, c.channels,
        c.form == GLINT_FORMAT_TRANSFORM_DCT, 4, kFrames, share);
    auto plan = plan_of(kFrames, 0, 16, 8, kPeriodMs);
    plan.track_format = c.rate | GLINT_FORMAT_16BIT | GLINT_FORMAT_COMPRESSED | c.form |
                        (c.channels == 2 ? GLINT_FORMAT_STEREO : 0);
    for (uint32_t f = 0; f < kFrames; ++f) {
      std::vector<uint8_t> chunk;
      for (uint32_t v : {uint32_t(8 + coded.frames[f].size()), coded.pcm_bytes[f]})
        for (int k = 0; k < 4; ++k) chunk.push_back(uint8_t(v >> (8 * k)));
      chunk.insert(chunk.end(), coded.frames[f].begin(), coded.frames[f].end());
      plan.chunks.push_back(std::move(chunk));
    }
    const std::string path = gnt("transform.gnt", plan);
    {
      Glint* probe = GlintOpen(path.c_str(), GLINT_TRACK(0), -1);
      ASSERT_NE(probe, nullptr);
      const bool track_open = probe->mode_flags & GLINT_TRACK(0);
      GlintClose(probe);
      if (!track_open) GTEST_SKIP() << "no sound output takes the track in this build";
    }
    const std::string capture = dir.file("capture.wav");
    setenv("GLINT_AUDIO_CAPTURE", capture.c_str(), 1);
    const auto r = run("SCREENGRAPHICS OK 64 32\nANIMATIONPLAY R 0 0 1 0 \"" + path + "\"\n");
    ASSERT_EQ(r.error(), "");
    EXPECT_EQ(r.var("R"), "1");
    glint::platform::headless::reset_audio();  // writes the capture
    const std::vector<uint8_t> played = wav_data(capture);
    EXPECT_EQ(played.size(), coded.decoded.size());
    EXPECT_TRUE(played == coded.decoded) << "the capture differs from the decoded track";
  }
}

}  // namespace
