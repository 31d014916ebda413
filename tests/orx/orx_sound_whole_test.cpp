// Sound kept whole through `orx convert`: sound that outlasts the pictures
// stays in every output that carries sound, and a Glinter 8-bit track
// comes back sample for sample through an AVI. Inputs made by sox and
// GStreamer's base and good plugins.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;
using orx_test::ToolRun;

bool have(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The sample bytes of a WAV file (its data chunk); empty when there is none.
std::string wav_samples(const std::string& wav) {
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const uint32_t size = uint8_t(wav[at + 4]) | uint32_t(uint8_t(wav[at + 5])) << 8 |
                          uint32_t(uint8_t(wav[at + 6])) << 16 |
                          uint32_t(uint8_t(wav[at + 7])) << 24;
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

// The frames line of `orx info`.
std::string frames_line(const std::string& file) {
  const ToolRun info = run_orx("info " + file);
  const size_t at = info.output.find("frames: ");
  return at == std::string::npos ? "" : info.output.substr(at, info.output.find('\n', at) - at);
}

TEST(OrxSoundWhole, SoundOutlastingThePicturesIsKept) {
  REQUIRE_ORX();
  if (!have("sox") || !have("gst-launch-1.0")) GTEST_SKIP() << "needs sox and gst-launch-1.0";
  glint::test::TempDir dir;
  struct Case {
    const char* seconds;  // of sound, under 25 frames of 40 ms (1 s)
    const char* gnt_frames;  // a tail over a second gets frames keeping the last picture
  };
  const Case cases[] = {{"1.64", "frames: 25"}, {"3.0", "frames: 75"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::string wav = dir.file("sound.wav"), avi = dir.file("movie.avi");
    ASSERT_EQ(std::system(("sox -n -r 22050 -b 8 -c 1 -e unsigned " + wav + " synth " + c.seconds +
                           " sine 300 sine 3000 2>/dev/null")
                              .c_str()),
              0);
    const std::string mux =
        "timeout 60 gst-launch-1.0 -q avimux name=m ! filesink location=" + avi +
        " videotestsrc num-buffers=25 ! video/x-raw,format=BGR,width=64,height=48,framerate=25/1 "
        "! m. filesrc location=" +
        wav + " ! wavparse ! m. >/dev/null 2>&1";
    if (std::system(mux.c_str()) != 0) GTEST_SKIP() << "GStreamer cannot make an AVI here";
    const std::string samples = wav_samples(dir.read("sound.wav"));
    ASSERT_FALSE(samples.empty());
    for (const char* output : {"out.avi", "out.gnt", "out.wav"}) {
      SCOPED_TRACE(output);
      const ToolRun run = run_orx("convert " + avi + " " + dir.file(output) + " -y");
      ASSERT_EQ(run.status, 0) << run.output;
      const ToolRun back = run_orx("convert " + dir.file(output) + " " + dir.file("back.wav") + " -y");
      ASSERT_EQ(back.status, 0) << back.output;
      EXPECT_TRUE(wav_samples(dir.read("back.wav")) == samples)
          << wav_samples(dir.read("back.wav")).size() << " bytes of " << samples.size();
    }
    EXPECT_EQ(frames_line(dir.file("out.avi")), "frames: 25");
    EXPECT_EQ(frames_line(dir.file("out.gnt")), c.gnt_frames);
    // A peer reads all of the AVI's sound too.
    const std::string peer = "timeout 60 gst-launch-1.0 -q filesrc location=" + dir.file("out.avi") +
                             " ! avidemux ! audio/x-raw ! wavenc ! filesink location=" +
                             dir.file("peer.wav") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(peer.c_str()), 0);
    EXPECT_TRUE(wav_samples(dir.read("peer.wav")) == samples);
  }
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

TEST(OrxSoundWhole, GlinterEightBitTrackThroughAnAviIsExact) {
  REQUIRE_ORX();
  if (!have("sox")) GTEST_SKIP() << "needs sox";
  glint::test::TempDir dir;
  // 25 frames of 40 ms, and an 8-bit sound of exactly their length: 11025
  // samples, a count that is not a multiple of 4.
  std::string raw = "RAWB";
  put32(raw, 25);
  put32(raw, 16);
  put32(raw, 16);
  put32(raw, 0xFFFFFFD8u);
  put32(raw, 0);
  for (int i = 0; i < 768; ++i) raw.push_back(char(i / 3));
  for (uint32_t f = 0; f < 25; ++f) {
    put32(raw, 1);
    for (uint32_t p = 0; p < 256; ++p) raw.push_back(char(p + f * 9));
  }
  dir.write("clip.raw", raw);
  ASSERT_EQ(std::system(("sox -n -r 11025 -b 8 -c 1 -e unsigned " + dir.file("sound.wav") +
                         " synth 1.0 sine 300 noise 0.1 2>/dev/null")
                            .c_str()),
            0);
  const std::string samples = wav_samples(dir.read("sound.wav"));
  ASSERT_EQ(samples.size(), 11025u);
  const char* const steps[] = {"encode clip.raw a.gnt --audio sound.wav", "convert a.gnt b.avi",
                               "convert b.avi c.gnt"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    std::string words = step, command;
    for (size_t at = 0; at < words.size();) {
      const size_t end = std::min(words.find(' ', at), words.size());
      const std::string word = words.substr(at, end - at);
      command += (word.find('.') != std::string::npos ? dir.file(word) : word) + " ";
      at = end + 1;
    }
    const ToolRun run = run_orx(command + "-y");
    ASSERT_EQ(run.status, 0) << run.output;
  }
  for (const char* file : {"a.gnt", "b.avi", "c.gnt"}) {
    SCOPED_TRACE(file);
    const ToolRun back = run_orx("convert " + dir.file(file) + " " + dir.file("back.wav") + " -y");
    ASSERT_EQ(back.status, 0) << back.output;
    const std::string got = wav_samples(dir.read("back.wav"));
    EXPECT_EQ(got.size(), samples.size());
    EXPECT_TRUE(got == samples);
  }
}

}  // namespace
