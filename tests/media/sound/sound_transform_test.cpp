// Transform-coded sound in the sound input: Dorn tracks and Glinter tracks.
#include <gtest/gtest.h>

#include "media/sound_fixtures.h"
#include "orxutil/dorn.h"
#include "support/dorn_audio_builder.h"
#include "support/dorn_builder.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

using namespace sound_test;

namespace {

// 8 frames at 10 frames a second are 0.8 s of sound.
constexpr uint32_t kFrames = 8, kFps = 10;

// A Dorn file whose track 0 has no sound and track 1 holds `pcm` coded.
glint::test::CodedTrack write_dorn(const glint::test::TempDir& dir, const std::string& name,
                                   uint32_t rate, uint32_t channels, uint32_t coding) {
  using namespace glint::test;
  // Decoded bytes per frame: for 22050 Hz stereo, 22050 x 2 x 2 / 10 = 8820.
  const uint64_t share = uint64_t(rate) * 2 * channels / kFps;
  // The fourth argument is true unless the DFT flag is set, matching how the Glinter test below
  // chooses its coding.
  CodedTrack coded = code_track(tone_pcm(rate, channels, rate), rate, channels,
                                !(coding & DORN_AUDIO_DFT), 4, kFrames, share);
  DornFile f;
  f.rate_num = kFps;
  f.frames.assign(kFrames, DornFrameEntry{});
  // Track 0 has no format bits, so it holds no sound; track 1 carries the coded sound.
  f.tracks.push_back({0, 0, 5});
  f.tracks.push_back({coded.largest,
                      rate | coding | DORN_AUDIO_16BIT | (channels == 2 ? DORN_AUDIO_STEREO : 0),
                      7});
  // Each frame gets packets in track order: an empty one for track 0, then that frame's coded
  // sound for track 1.
  for (uint32_t n = 0; n < kFrames; ++n) {
    f.frames[n].packets.push_back({});
    f.frames[n].packets.push_back(dorn_audio_packet(coded.pcm_bytes[n], coded.frames[n]));
  }
  const std::vector<uint8_t> bytes = f.build();
  dir.write(name, std::string(bytes.begin(), bytes.end()));
  return coded;
}

TEST(SoundTransform, DornTracksReadBackAsTheDecoderGivesThem) {
  glint::test::TempDir dir;
  struct Case {
    uint32_t rate, channels, coding;
  };
  for (const Case& c : {Case{22050, 2, DORN_AUDIO_DFT}, Case{16000, 1, DORN_AUDIO_DCT}}) {
    SCOPED_TRACE(c.rate);
    const glint::test::CodedTrack coded = write_dorn(dir, "a.drn", c.rate, c.channels, c.coding);
    // Opened without an extension, so the input must find a.drn.
    SFile* s = SFileOpen(dir.file("a").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->source_kind, uint32_t(SFILE_KIND_DORN));
    EXPECT_STREQ(s->kind_name, "");
    EXPECT_EQ(std::string(s->name), dir.file("a.drn"));
    EXPECT_EQ(s->source_rate, c.rate);
    EXPECT_EQ(s->source_bits, 16u);
    EXPECT_EQ(s->source_channels, c.channels);
    // rate x 2 x channels x frames / fps
    const uint64_t total = uint64_t(c.rate) * 2 * c.channels * kFrames / kFps;
    EXPECT_EQ(s->bytes_total, total);
    // Only the first `total` bytes of the decoder's output are compared.
    const std::vector<uint8_t> want(coded.decoded.begin(), coded.decoded.begin() + long(total));
    // 777-byte pieces end partway through decoded frames.
    EXPECT_TRUE(read_all(s, 777) == want);
    SFileReset(s);
    EXPECT_TRUE(read_all(s, 5000) == want) << "after a reset";
    SFileClose(s);

    // From frame 3 on: 200 ms skipped.
    s = SFileOpen(dir.file("a.drn").c_str(), 0, 0, 0, -3, 0, 2, 0, 0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    // One fifth of a second's bytes is two 100 ms frames; for 22050 Hz stereo that is 88200 / 5 =
    // 17640 bytes.
    const size_t skip = size_t(c.rate) * 2 * c.channels / 5;
    EXPECT_TRUE(read_all(s) == std::vector<uint8_t>(want.begin() + long(skip), want.end()));
    SFileClose(s);
  }
}

// A player program holding a Dorn animation instead of a Glinter one.
TEST(SoundTransform, DornInsidePlayerProgram) {
  glint::test::TempDir dir;
  const glint::test::CodedTrack coded = write_dorn(dir, "clip.drn", 22050, 2, DORN_AUDIO_DCT);
  media::test::PeFile pe;
  pe.strings = {u"Glinter player", u"Data:000000"};
  // The same offset scheme as the Glinter player: six digits give the program's size, where the
  // appended Dorn file starts.
  std::string digits = std::to_string(pe.bytes().size());
  digits.insert(0, 6 - digits.size(), '0');
  pe.strings[1] = u"Data:" + std::u16string(digits.begin(), digits.end());
  dir.write("SHOW.EXE", pe.bytes() + dir.read("clip.drn"));
  SFile* s = SFileOpen(dir.file("SHOW.EXE").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->source_kind, uint32_t(SFILE_KIND_DORN));
  const std::vector<uint8_t> got = read_all(s);
  ASSERT_EQ(got.size(), s->bytes_total);
  // Compares against the start of the decoder's output, as much as the input delivered.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), coded.decoded.begin()));
  SFileClose(s);
}

TEST(SoundTransform, DornFileWithoutThatTrack) {
  glint::test::TempDir dir;
  write_dorn(dir, "a.drn", 22050, 1, DORN_AUDIO_DCT);
  // Track arguments 1 and 3 both miss the sound track and report the Dorn error.
  for (int32_t track : {1, 3}) {
    messages() = {};
    EXPECT_EQ(SFileOpen(dir.file("a.drn").c_str(), 0, 0, 0, 0, 0, track, 0, 0, 0, keep_message),
              nullptr);
    EXPECT_EQ(last_error(), "No sound found in the Dorn file.") << track;
  }
}

// A Glinter track of transform-coded chunks made by hand, one per frame:
// the sound input decodes it as the decoder does.
TEST(SoundTransform, GlinterTransformTracks) {
  glint::test::TempDir dir;
  for (uint32_t form :
       {uint32_t(GLINT_FORMAT_TRANSFORM_DCT), uint32_t(GLINT_FORMAT_TRANSFORM_DFT)}) {
    const uint32_t rate = 22050, channels = 2;
    const glint::test::CodedTrack coded =
        glint::test::code_track(glint::test::tone_pcm(rate, channels, rate), rate, channels,
                                form == GLINT_FORMAT_TRANSFORM_DCT, 4, 10, rate * 4 / 25);
    GlintEncoder* encoder = GlintEncoderOpen(4, 4, 40, 0);
    std::vector<uint8_t> pixels(16, 1), palette(768, 7);
    const uint32_t format =
        rate | GLINT_FORMAT_STEREO | GLINT_FORMAT_16BIT | GLINT_FORMAT_COMPRESSED | form;
    for (uint32_t f = 0; f < 10; ++f) {
      // Only the first frame carries a palette.
      ASSERT_EQ(GlintEncoderAddFrame(encoder, pixels.data(), f ? nullptr : palette.data()), 1);
      std::string chunk;
      // Chunk layout: a 4-byte little-endian length counting this 8-byte header, then the decoded
      // byte count, then the coded data.
      put(chunk, uint32_t(8 + coded.frames[f].size()), 4);
      put(chunk, coded.pcm_bytes[f], 4);
      chunk.append(coded.frames[f].begin(), coded.frames[f].end());
      // Each frame adds one chunk to track 0, all with the same format.
      ASSERT_EQ(GlintEncoderAddTrackChunk(encoder, 0, format, chunk.data(), uint32_t(chunk.size())),
                1);
    }
    ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("t.gnt").c_str()), 1);
    GlintEncoderClose(encoder);
    SFile* s = SFileOpen(dir.file("t.gnt").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(s, nullptr) << form;
    EXPECT_EQ(s->source_bits, 16u);
    const std::vector<uint8_t> got = read_all(s);
    ASSERT_EQ(got.size(), s->bytes_total);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), coded.decoded.begin())) << form;
    SFileClose(s);
  }
}

}  // namespace
