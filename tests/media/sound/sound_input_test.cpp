// The sound input on WAV and raw PCM files: pass-through against sox,
// conversions on hand-computed cases, ranges, switches, damaged headers.
#include <gtest/gtest.h>

#include <cstring>

#include "media/sound_fixtures.h"
#include "support/temp_dir.h"

using namespace sound_test;

namespace {

struct Layout {
  uint32_t rate, bits, channels;
};

// sox makes each layout; our reading of its WAV and of its raw output must
// equal sox's own raw rendering byte for byte.
TEST(SoundInput, PassThroughEqualsSoxRaw) {
  if (!have_tool("sox") || !have_tool("soxi")) GTEST_SKIP() << "sox is not installed";
  glint::test::TempDir dir;
  const Layout layouts[] = {{8000, 8, 1},   {11025, 8, 2},  {22050, 16, 1},
                            {44100, 16, 2}, {48000, 16, 2}, {16000, 8, 1}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.rate) + " Hz " + std::to_string(l.bits) + " bits " +
                 std::to_string(l.channels) + " ch");
    const std::string name = dir.file("in" + std::to_string(l.rate) + ".wav");
    const std::string make = "sox -n -r " + std::to_string(l.rate) + " -b " +
                             std::to_string(l.bits) + " -c " + std::to_string(l.channels) + " " +
                             name + " synth 0.37 sine 440 sine 1250 gain -3 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(command_output("soxi -r " + name), std::to_string(l.rate) + "\n");
    ASSERT_EQ(command_output("soxi -b " + name), std::to_string(l.bits) + "\n");
    ASSERT_EQ(command_output("soxi -c " + name), std::to_string(l.channels) + "\n");
    const std::string expected = command_output("sox " + name + " -t raw -");
    ASSERT_FALSE(expected.empty());

    SFile* s = open_plain(name);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->kind_name, "Wave");
    EXPECT_EQ(s->source_kind, uint32_t(SFILE_KIND_WAVE));
    EXPECT_EQ(s->output_rate, l.rate);
    EXPECT_EQ(s->output_bits, l.bits);
    EXPECT_EQ(s->output_channels, l.channels);
    EXPECT_EQ(bytes_of(read_all(s, 777)), expected);
    EXPECT_EQ(s->end_of_data, 1u);
    SFileReset(s);
    EXPECT_EQ(bytes_of(read_all(s, 4096)), expected) << "after a reset";
    SFileClose(s);

    // The same samples as a raw file behind a 5-byte header.
    const std::string raw_name = dir.file("raw.pcm");
    dir.write("raw.pcm", "HEAD!" + expected);
    const uint32_t format = l.rate * 8 + (l.channels == 2 ? 1 : 0) + (l.bits == 16 ? 2 : 0);
    s = SFileOpen(raw_name.c_str(), 0, 0, 0, 0, 0, 0, format, 5, 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bytes_of(read_all(s)), expected);
    SFileClose(s);
  }
}

// Rates down are averages of whole source frames, rates up interpolate
// with 10 fraction bits; sizes and channels convert sample by sample.
TEST(SoundInput, ConversionsFollowTheFormulas) {
  glint::test::TempDir dir;
  dir.write("a.wav", wav(22050, 1, 16, bytes_of(pcm16({100, 200, -300, -501, 1000, 1003}))));
  struct Case {
    const char* what;
    int32_t rate, bits, channels;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"half rate: pairs averaged", 11025, 16, 1, pcm16({150, -400, 1001})},
      {"double rate: one sample between each pair", 44100, 16, 1,
       // 150 = 100 + (100 x 1024 / 2 >> 10); -50 = 200 + (-500 x 512) >> 10;
       // -401 = -300 + floor(-201 x 512 / 1024); the last holds to its share.
       pcm16({100, 150, 200, -50, -300, -401, -501, 249, 1000, 1001, 1003, 1003})},
      {"stereo output repeats mono", 22050, 16, 2,
       pcm16({100, 100, 200, 200, -300, -300, -501, -501, 1000, 1000, 1003, 1003})},
      {"8-bit output: value / 256 + 128", 22050, 8, 1, {128, 128, 127, 127, 131, 131}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFile* s = open_plain(dir.file("a.wav"), c.rate, c.bits, c.channels);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s, 6), c.expected);
    SFileClose(s);
  }

  // 8-bit extremes and the mono mix of a stereo pair.
  dir.write("b.wav", wav(8000, 2, 16, bytes_of(pcm16({-32768, 0, 0, 32767, 1001, -1}))));
  SFile* s = open_plain(dir.file("b.wav"), 0, 8, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(read_all(s), (std::vector<uint8_t>{0, 128, 128, 255, 131, 128}));
  SFileClose(s);
  s = open_plain(dir.file("b.wav"), 0, 16, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(read_all(s), pcm16({-16384, 16383, 500}));
  SFileClose(s);
  // 8-bit sources widen to (byte - 128) x 256.
  dir.write("c.wav", wav(8000, 1, 8, std::string("\x00\x80\xFF", 3)));
  s = open_plain(dir.file("c.wav"), 0, 16, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(read_all(s), pcm16({-32768, 0, 32512}));
  SFileClose(s);
}

TEST(SoundInput, RequestsAreCutToWholeOutputFrames) {
  glint::test::TempDir dir;
  dir.write("a.wav", wav(8000, 2, 16, std::string(400, '\x01')));
  SFile* s = open_plain(dir.file("a.wav"));
  ASSERT_NE(s, nullptr);
  uint8_t buffer[16] = {};
  EXPECT_EQ(SFileGet(s, buffer, 3), 0u);
  EXPECT_EQ(SFileGet(s, buffer, 7), 4u);
  EXPECT_EQ(s->output_frames_produced, 1u);
  SFileClose(s);
}

// Ranges in milliseconds: start 1000 with end 0 plays to the end; a range
// starting beyond the data leaves the whole data; negative values count as
// their magnitude; an end before the start is ignored.
TEST(SoundInput, TimeRanges) {
  glint::test::TempDir dir;
  std::string data(1000 * 10, '\0');  // 10 s at 1000 Hz, 8-bit mono
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i / 1000 * 10 + 3);
  dir.write("ten.wav", wav(1000, 1, 8, data));
  struct Case {
    int32_t start, end;
    size_t first, count;
  };
  const Case cases[] = {{1000, 0, 1000, 9000},
                        {0, 0, 0, 10000},
                        {2500, 4000, 2500, 1500},
                        {-2500, -4000, 2500, 1500},
                        {20000, 0, 0, 10000},
                        {5000, 3000, 5000, 5000},
                        {0, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    SFile* s = open_plain(dir.file("ten.wav"), 0, 0, 0, c.start, c.end);
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> got = read_all(s);
    EXPECT_EQ(got.size(), c.count);
    if (!got.empty()) {
      EXPECT_EQ(got.front(), uint8_t(data[c.first]));
    }
    SFileClose(s);
  }
}

TEST(SoundInput, CommandLineSwitches) {
  struct Case {
    const char* line;
    uint32_t format;
    uint64_t offset;
    int32_t rate, bits, channels, start, end, track;
    const char* rest;
  };
  const Case cases[] = {
      {"/Y3 /D22050", 176402, 0, 0, 0, 0, 0, 0, 0, ""},
      {"/Y1 /K44", 11025 * 8, 44, 0, 0, 0, 0, 0, 0, ""},
      {"/Y4 /D8000 /K7 /R11025 /B8 /C1", 8000 * 8 + 3, 7, 11025, 8, 1, 0, 0, 0, ""},
      {"/Y176402 /K9", 176402, 0, 0, 0, 0, 0, 0, 0, "/K9"},
      {"/S-3 /E-9 /T2 other", 0, 0, 0, 0, 0, -3, -9, 2, "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    int32_t rate = -1, bits = -1, channels = -1, start = -1, end = -1, track = -1;
    uint32_t format = 1;
    uint64_t offset = 1;
    EXPECT_EQ(
        SFileCommandLine(line, &rate, &bits, &channels, &start, &end, &track, &format, &offset),
        c.format);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(track, c.track);
    Trim(line);
    EXPECT_STREQ(line, c.rest);
  }
  char line[] = "/R8000 /Y2";
  SFileCommandLine(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(line, "/R8000 /Y2") << "null pointers leave their switches";
}

// RIFF chunks of odd length carry a pad byte; a data length past the end of
// the file reads what is there and ends.
TEST(SoundInput, RiffPaddingAndShortData) {
  glint::test::TempDir dir;
  std::string lists;
  lists += "LIST";
  put(lists, 3, 4);
  lists += std::string("abc") + '\0';
  lists += "junk";
  put(lists, 1, 4);
  lists += std::string("z") + '\0';
  const std::string samples = bytes_of(pcm16({1, -2, 3, -4}));
  dir.write("odd.wav", wav(8000, 1, 16, samples, lists));
  SFile* s = open_plain(dir.file("odd.wav"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(bytes_of(read_all(s)), samples);
  SFileClose(s);

  dir.write("short.wav", wav(8000, 1, 16, samples, "", 0x7FFFFFF0));
  s = open_plain(dir.file("short.wav"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bytes_total, samples.size());
  EXPECT_EQ(bytes_of(read_all(s)), samples);
  EXPECT_EQ(s->end_of_data, 1u);
  SFileClose(s);

  // A file that shrinks after the open: the empty read ends the data.
  dir.write("shrink.wav", wav(8000, 1, 16, std::string(100000, '\x05')));
  s = open_plain(dir.file("shrink.wav"));
  ASSERT_NE(s, nullptr);
  dir.write("shrink.wav", wav(8000, 1, 16, std::string(100, '\x05')));
  EXPECT_LT(read_all(s).size(), 100000u);
  EXPECT_EQ(s->end_of_data, 1u);
  SFileClose(s);
}

// Formats the converter cannot take are refused at the open, with the
// open's error text, for WAV files and raw format words alike.
TEST(SoundInput, UnusableFormatsAreRefused) {
  glint::test::TempDir dir;
  const std::string two = std::string(16, '\x10');
  dir.write("bits12.wav", wav(8000, 1, 12, two));
  dir.write("ch3.wav", wav(8000, 3, 16, two));
  dir.write("rate0.wav", wav(0, 1, 16, two));
  dir.write("float.wav", wav(8000, 1, 32, two, "", ~0u, 3));
  dir.write("empty.pcm", "");
  dir.write("some.pcm", two);
  struct Case {
    std::string name;
    uint32_t raw_format;
  };
  const Case cases[] = {{"bits12.wav", 0}, {"ch3.wav", 0},          {"rate0.wav", 0},
                        {"float.wav", 0},  {"empty.pcm", 8000 * 8}, {"some.pcm", 2},
                        {"missing.wav", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages() = {};
    SFile* s =
        SFileOpen(dir.file(c.name).c_str(), 0, 0, 0, 0, 0, 0, c.raw_format, 0, 0, keep_message);
    EXPECT_EQ(s, nullptr);
    SFileClose(s);
    EXPECT_EQ(last_error(), "Error opening the audio input file.");
  }
}

// Progress lines: the first of a run is kind 1, then kind 0, with the
// share of the source read; nothing to read is 100%.
TEST(SoundInput, ProgressLines) {
  glint::test::TempDir dir;
  dir.write("a.wav", wav(8000, 1, 8, std::string(40000, '\x80')));
  dir.write("empty.wav", wav(8000, 1, 8, ""));
  messages() = {};
  SFile* s = open_plain(dir.file("a.wav"), 0, 0, 0, 0, 0, keep_message);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> buffer(20000);
  SFileGet(s, buffer.data(), 20000);
  SFileGet(s, buffer.data(), 20000);
  SFileClose(s);
  ASSERT_EQ(messages().lines.size(), 2u);
  EXPECT_EQ(messages().lines[0], std::make_pair(std::string("Processing sound data (0%)..."), 1u));
  // One refill of 16,384 bytes per 16,384 frames; 20,000 frames read two.
  EXPECT_EQ(messages().lines[1], std::make_pair(std::string("Processing sound data (81%)..."), 0u));

  messages() = {};
  s = open_plain(dir.file("empty.wav"), 0, 0, 0, 0, 0, keep_message);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->end_of_data, 1u);
  EXPECT_EQ(SFileGet(s, buffer.data(), 100), 0u);
  SFileClose(s);
  ASSERT_EQ(messages().lines.size(), 1u);
  EXPECT_EQ(messages().lines[0].first, "Processing sound data (100%)...");
}

TEST(SoundInput, NameWithoutExtensionTakesWav) {
  glint::test::TempDir dir;
  dir.write("voice.wav", wav(8000, 1, 8, "abcd"));
  SFile* s = open_plain(dir.file("voice"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->name), dir.file("voice.wav"));
  EXPECT_EQ(bytes_of(read_all(s)), "abcd");
  SFileClose(s);
  SFileClose(nullptr);
}

}  // namespace
