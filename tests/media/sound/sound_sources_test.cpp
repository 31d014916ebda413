// The sound input on Glinter tracks (also inside a player program), list
// files and numbered sequences.
#include <gtest/gtest.h>

#include "media/sound_fixtures.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

using namespace sound_test;

namespace {

// Builds `bytes` bytes of little-endian 16-bit PCM from music_like: even bytes take a sample's low
// half and odd bytes its high half, and bytes / 2 + 1 samples leave one for the last byte of an
// odd count. For example, 5 bytes use 3 samples and byte 4 is the low half of sample 2.
std::vector<uint8_t> ramp(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  const std::vector<int16_t> signal = music_like(bytes / 2 + 1, seed);
  for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(signal[i / 2] >> (i % 2 ? 8 : 0));
  return out;
}

// Every track layout, raw and compressed, reads back exactly: 10 frames of
// 40 ms are 0.4 s of sound.
TEST(SoundSources, GlinterTracksReadBackExactly) {
  glint::test::TempDir dir;
  // Each flag is either zero or its format bit, so the three loops cover all eight track layouts.
  for (uint32_t coding : {0u, uint32_t(GLINT_FORMAT_COMPRESSED)})
    for (uint32_t stereo : {0u, uint32_t(GLINT_FORMAT_STEREO)})
      for (uint32_t wide : {0u, uint32_t(GLINT_FORMAT_16BIT)}) {
        // Bytes per sound frame: 1 for 8-bit mono, 2 for 8-bit stereo or 16-bit mono, and 4 for
        // 16-bit stereo.
        const uint32_t frame_bytes = (stereo ? 2 : 1) * (wide ? 2 : 1);
        SCOPED_TRACE("coding " + std::to_string(coding != 0) + ", frame bytes " +
                     std::to_string(frame_bytes));
        // 8000 frames a second times frame_bytes times 0.4 s gives 3200 x frame_bytes bytes, 12800
        // for 16-bit stereo; seeding with frame_bytes gives each layout different data.
        const std::vector<uint8_t> pcm = ramp(8000 * frame_bytes * 4 / 10, frame_bytes);
        ASSERT_TRUE(write_gnt(dir.file("t.gnt"), 10, 40, 8000 | coding | stereo | wide, pcm, 2));
        // The seventh argument is the track request; with 3 the input finds the sound written as
        // track 2 and reports it by bit 15 of the mask.
        SFile* s = SFileOpen(dir.file("t.gnt").c_str(), 0, 0, 0, 0, 0, 3, 0, 0, 0, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->source_kind, uint32_t(SFILE_KIND_GLINTER));
        EXPECT_STREQ(s->kind_name, "") << "a track chosen by number";
        EXPECT_EQ(s->glinter_track_mask, 1u << 15);
        EXPECT_EQ(s->output_rate, 8000u);
        EXPECT_EQ(s->output_frame_bytes, frame_bytes);
        EXPECT_EQ(s->bytes_total, pcm.size());
        // 999 is odd, so pieces end partway through sound frames and through the track's chunks.
        const std::vector<uint8_t> got = read_all(s, 999);
        ASSERT_EQ(got.size(), pcm.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pcm[i]) << "byte " << i;
        SFileReset(s);
        // The reset must rewind fully, so a second read in larger pieces gives the same bytes.
        EXPECT_EQ(read_all(s, 4000), pcm) << "after a reset";
        SFileClose(s);
      }
}

TEST(SoundSources, GlinterTrackChoiceAndMessages) {
  glint::test::TempDir dir;
  // 3200 bytes is 0.4 s of 8-bit mono at 8000 Hz, matching 10 frames of 40 ms; the sound is
  // written as track 4.
  const std::vector<uint8_t> pcm = ramp(3200, 1);
  ASSERT_TRUE(write_gnt(dir.file("t.gnt"), 10, 40, 8000, pcm, 4));
  struct Case {
    int32_t track;
    const char* error;
    const char* kind_name;
  };
  // Track argument 0 takes the sound and reports kind "Glinter", 5 reaches the written track with
  // no kind name, and 2 and 9 find nothing.
  const Case cases[] = {{0, "", "Glinter"},
                        {5, "", ""},
                        {2, "No sound found in the specified Glinter track.", ""},
                        {9, "No sound found in the specified Glinter track.", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    // Cleared before each open so that last_error sees only this open's messages.
    messages() = {};
    // The name has no extension, so the open must find t.gnt by itself.
    SFile* s = SFileOpen(dir.file("t").c_str(), 0, 0, 0, 0, 0, c.track, 0, 0, 0, keep_message);
    EXPECT_EQ(last_error(), c.error);
    // A case with a non-empty error message must fail to open.
    if (*c.error) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->kind_name, c.kind_name);
    EXPECT_EQ(std::string(s->name), dir.file("t.gnt")) << "the default extension";
    EXPECT_EQ(read_all(s), pcm);
    SFileClose(s);
  }
  // An animation without sound.
  GlintEncoder* encoder = GlintEncoderOpen(4, 4, 40, 0);
  // A 4 x 4 frame is 16 palette indices; the palette is 768 bytes, 256 RGB triples.
  std::vector<uint8_t> pixels(16, 0), palette(768, 0);
  GlintEncoderAddFrame(encoder, pixels.data(), palette.data());
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("quiet.gnt").c_str()), 1);
  GlintEncoderClose(encoder);
  messages() = {};
  // No track was added to this animation, so even track 0 gives no sound.
  EXPECT_EQ(SFileOpen(dir.file("quiet.gnt").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, keep_message),
            nullptr);
  EXPECT_EQ(last_error(), "No sound found in the Glinter file.");
}

// Frame numbers: -3 to -5 are frames 3 to 5, from 80 ms to 200 ms.
TEST(SoundSources, GlinterFrameRange) {
  glint::test::TempDir dir;
  // 16-bit mono at 8000 Hz is 16000 bytes a second, so 6400 bytes is 0.4 s.
  const std::vector<uint8_t> pcm = ramp(8000 * 2 * 4 / 10, 3);
  ASSERT_TRUE(write_gnt(dir.file("t.gnt"), 10, 40,
                        8000 | GLINT_FORMAT_16BIT | GLINT_FORMAT_COMPRESSED, pcm));
  SFile* s = SFileOpen(dir.file("t.gnt").c_str(), 0, 0, 0, -3, -5, 0, 0, 0, 0, nullptr);
  ASSERT_NE(s, nullptr);
  // from = 16000 x 80 / 1000 = 1280 bytes; count = 16000 x 120 / 1000 = 1920 bytes, which is three
  // 40 ms frames.
  const size_t from = 16000 * 80 / 1000, count = 16000 * 120 / 1000;
  EXPECT_EQ(read_all(s),
            std::vector<uint8_t>(pcm.begin() + long(from), pcm.begin() + long(from + count)));
  SFileClose(s);
}

// One frame of 3 s holds more sound than two seconds of buffer: all of it
// comes through, raw or compressed.
TEST(SoundSources, GlinterChunkLargerThanTwoSeconds) {
  glint::test::TempDir dir;
  // 22050 x 4 bytes x 3 s = 264600 bytes of 16-bit stereo.
  const std::vector<uint8_t> pcm = ramp(22050 * 4 * 3, 4);
  for (uint32_t coding : {0u, uint32_t(GLINT_FORMAT_COMPRESSED)}) {
    ASSERT_TRUE(write_gnt(dir.file("long.gnt"), 1, 3000,
                          22050 | GLINT_FORMAT_STEREO | GLINT_FORMAT_16BIT | coding, pcm));
    SFile* s = open_plain(dir.file("long.gnt"));
    ASSERT_NE(s, nullptr);
    // Ensures the single chunk is larger than the input's buffer, so reading it must refill the
    // buffer across the chunk.
    EXPECT_LT(s->buffer_size, pcm.size());
    EXPECT_EQ(read_all(s, 65536), pcm);
    SFileClose(s);
  }
}

TEST(SoundSources, GlinterInsidePlayerProgram) {
  glint::test::TempDir dir;
  const std::vector<uint8_t> pcm = ramp(3200, 5);
  ASSERT_TRUE(write_gnt(dir.file("clip.gnt"), 10, 40, 8000 | GLINT_FORMAT_COMPRESSED, pcm));
  media::test::PeFile pe;
  // The second string's six zeros hold the place of the digits written below.
  pe.strings = {u"Glinter player", u"Data:000000"};
  // A first build learns the program's size.
  std::string program = pe.bytes();
  std::string digits = std::to_string(program.size());
  // Pads the size to six digits so the rebuilt string keeps the length of its placeholder.
  digits.insert(0, 6 - digits.size(), '0');
  pe.strings[1] = u"Data:" + std::u16string(digits.begin(), digits.end());
  program = pe.bytes();
  // The animation is appended directly after the program, so it starts at the offset the digits
  // give.
  dir.write("SHOW.EXE", program + dir.read("clip.gnt"));
  SFile* s = open_plain(dir.file("SHOW.EXE"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(read_all(s), pcm);
  SFileReset(s);
  EXPECT_EQ(read_all(s), pcm);
  SFileClose(s);
}

// Two WAVs of different rates play at the first one's rate; entry ranges,
// comments and repeats are taken from the list lines.
TEST(SoundSources, ListFilesPlayEntriesInTurn) {
  glint::test::TempDir dir;
  dir.write("a.wav", wav(8000, 1, 16, bytes_of(pcm16({1, 2, 3, 4}))));
  dir.write("b.wav", wav(16000, 1, 16, bytes_of(pcm16({10, 20, 30, 40, 50, 61}))));
  // The comment line and the blank line must be skipped, leaving two entries.
  dir.write("two.lst", dir.file("a.wav") + "\n# a comment\n\n" + dir.file("b.wav") + "\n");
  SFile* s = open_plain(dir.file("two.lst"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->source_kind, uint32_t(SFILE_KIND_LIST));
  EXPECT_STREQ(s->kind_name, "List");
  // The list plays at its first entry's rate, 8000 Hz.
  EXPECT_EQ(s->output_rate, 8000u);
  // 14 bytes is 7 samples: 4 from a.wav plus b.wav's 6 samples halved from 16000 Hz.
  EXPECT_EQ(s->bytes_total, 14u);
  // b.wav's pairs average to (10+20)/2 = 15, (30+40)/2 = 35 and (50+61)/2 = 55, the last rounded
  // down; 4-byte pieces split across the two entries.
  EXPECT_EQ(read_all(s, 4), pcm16({1, 2, 3, 4, 15, 35, 55}));
  SFileReset(s);
  EXPECT_EQ(read_all(s, 100), pcm16({1, 2, 3, 4, 15, 35, 55}));
  SFileClose(s);

  // 16-bit mono at 1000 Hz: /S and /E are milliseconds of a WAV entry.
  std::vector<int> counting;
  // Sample i holds the value i, so at 1000 Hz each value is also its position in milliseconds.
  for (int i = 0; i < 20; ++i) counting.push_back(i);
  std::vector<uint8_t> twenty;
  for (int v : counting) {
    const std::vector<uint8_t> one = pcm16({v});
    twenty.insert(twenty.end(), one.begin(), one.end());
  }
  dir.write("c.wav", wav(1000, 1, 16, bytes_of(twenty)));
  // The first entry plays samples 5 to 7 twice, since /E8 excludes sample 8; the second plays from
  // sample 18 to the end.
  dir.write("ranges.lst", dir.file("c.wav") + " /S5 /E8 /L2\n" + dir.file("c.wav") + " /S18\n");
  s = open_plain(dir.file("ranges.lst"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(samples16(read_all(s)), (std::vector<int>{5, 6, 7, 5, 6, 7, 18, 19}));
  SFileClose(s);

  // The list's own range cuts across its entries: 4 ms to 7 ms.
  s = open_plain(dir.file("ranges.lst"), 0, 0, 0, 4, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(samples16(read_all(s)), (std::vector<int>{6, 7, 18}));
  SFileClose(s);
}

TEST(SoundSources, NumberedSequences) {
  glint::test::TempDir dir;
  for (int n = 1; n <= 3; ++n)
    dir.write("snd0" + std::to_string(n) + ".wav", wav(8000, 1, 8, std::string(2, char('a' + n))));
  struct Case {
    std::string name;
    std::string expected;
  };
  // *1-3 takes all three numbers and *2 only the second; /S and /E here pick file numbers 2 to 3;
  // a reversed range or no range finds no files.
  const Case cases[] = {{dir.file("snd??.wav*1-3"), "bbccdd"},
                        {dir.file("snd??.wav*2"), "cc"},
                        {dir.file("snd??.wav /S2 /E3"), "ccdd"},
                        {dir.file("snd??.wav*3-1"), ""},
                        // A number beyond 64 bits is taken at the 32-bit limit.
                        {dir.file("snd??.wav*99999999999999999999"), ""},
                        {dir.file("snd??.wav"), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages() = {};
    SFile* s = SFileOpen(c.name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, keep_message);
    // An empty expectation means the open fails with the list error.
    if (c.expected.empty()) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(last_error(), "No files in the list file.");
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bytes_of(read_all(s)), c.expected);
    SFileClose(s);
  }
}

TEST(SoundSources, ListsThatGiveNothing) {
  glint::test::TempDir dir;
  dir.write("comments.lst", "# nothing\n\n# here\n");
  // A list whose only entry is itself must also end with no files.
  dir.write("self.lst", dir.file("self.lst") + "\n");
  for (const char* name : {"comments.lst", "self.lst"}) {
    SCOPED_TRACE(name);
    messages() = {};
    EXPECT_EQ(SFileOpen(dir.file(name).c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, keep_message), nullptr);
    EXPECT_EQ(last_error(), "No files in the list file.");
  }
}

}  // namespace
