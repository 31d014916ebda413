// orx with the sound input and the compression stream: sound-only inputs
// decoded to sound.wav, raw PCM read with /Y, and encode's level, lead-in,
// length and loop played back through the player.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "media/sound_fixtures.h"
#include "orx_tool.h"
#include "support/temp_dir.h"
#include "support/wav_data.h"

using namespace sound_test;

namespace {

using orx_test::raw_clip;
using orx_test::run_orx;
using orx_test::ToolRun;

uint32_t header_field(const std::string& wav_file, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(wav_file[at + size_t(i)]);
  return v;
}

TEST(SoundOrx, DecodeWritesSoundOnlyInputsAsSoundWav) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  const std::string samples = bytes_of(pcm16({5, -5, 300, -300, 7, 9}));
  dir.write("in.wav", wav(16000, 2, 16, samples));
  ToolRun run = run_orx("decode " + dir.file("in.wav") + " " + dir.file("out"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(bytes_of(glint::test::wav_data(dir.file("out/sound.wav"))), samples);

  // Raw PCM with the sound input's switches: /Y3 16-bit mono, /D rate, /K
  // bytes before the first sample; /R converts the rate.
  dir.write("in.pcm", "xyz" + samples);
  run = run_orx("decode " + dir.file("in.pcm") + " " + dir.file("raw") + " /Y3 /D22050 /K3");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string out = dir.read("raw/sound.wav");
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(header_field(out, 24, 4), 22050u);
  EXPECT_EQ(header_field(out, 22, 2), 1u);
  EXPECT_EQ(bytes_of(glint::test::wav_data(dir.file("raw/sound.wav"))), samples);
  run =
      run_orx("decode " + dir.file("in.pcm") + " " + dir.file("half") + " /Y3 /D22050 /K3 /R11025");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(glint::test::wav_data(dir.file("half/sound.wav")), pcm16({0, 0, 8}));

  run = run_orx("decode " + dir.file("in.pcm") + " " + dir.file("bad") + " /Q9 /Y3");
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(dir.read("bad/sound.wav"), "");
  ToolRun help = run_orx("help");
  EXPECT_NE(help.output.find("/Y<n>"), std::string::npos);
}

// The track orx encode writes plays back (through the player's sound path
// of orx decode) as the stream shaped it.
TEST(SoundOrx, EncodeShapesAndCompressesTheSound) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", raw_clip(25));  // one second
  std::string sound;
  for (int16_t v : music_like(8000)) put(sound, uint16_t(v), 2);
  dir.write("in.wav", wav(8000, 1, 16, sound));  // one second, 16-bit mono
  struct Case {
    std::string options;
    std::string expected;  // empty: check the lossy bound instead
  };
  const std::string silence100 = std::string(1600, '\0');
  const Case cases[] = {
      {"/L0", sound},
      {"--lead-in 100 --length 600", silence100 + sound.substr(0, 8000)},
      {"--length 500 --loop /P", sound.substr(0, 8000) + sound.substr(0, 8000)},
      {"/L57", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ToolRun run = run_orx("encode " + dir.file("clip.raw") + " " + dir.file("s.gnt") + " --audio " +
                          dir.file("in.wav") + " " + c.options + " --force");
    ASSERT_EQ(run.status, 0) << run.output;
    run = run_orx("decode " + dir.file("s.gnt") + " " + dir.file("out") + " -y");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string got = bytes_of(glint::test::wav_data(dir.file("out/track0.wav")));
    if (!c.expected.empty()) {
      EXPECT_TRUE(got == c.expected) << got.size() << " of " << c.expected.size() << " bytes";
    } else {
      ASSERT_EQ(got.size(), sound.size());
      const std::vector<int> a = samples16(std::vector<uint8_t>(sound.begin(), sound.end()));
      const std::vector<int> b = samples16(std::vector<uint8_t>(got.begin(), got.end()));
      int worst = 0;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
      EXPECT_LE(worst, 217);
      EXPECT_GT(worst, 0);
    }
    std::system(("rm -rf " + dir.file("out")).c_str());
  }
  // A Glinter file's track is a sound input like any other.
  ToolRun run = run_orx("encode " + dir.file("clip.raw") + " " + dir.file("again.gnt") +
                        " --audio " + dir.file("s.gnt") + " /T1 /B8");
  ASSERT_EQ(run.status, 0) << run.output;
  run = run_orx("decode " + dir.file("again.gnt") + " " + dir.file("again"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(glint::test::wav_data(dir.file("again/track0.wav")).size(), 8000u);
  run = run_orx("encode " + dir.file("clip.raw") + " " + dir.file("x.gnt") + " /L3");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("sound switches need --audio"), std::string::npos);
}

}  // namespace
