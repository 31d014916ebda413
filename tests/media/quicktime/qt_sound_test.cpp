// The QuickTime reader's linear PCM sound (`lpcm`, version 2 descriptions):
// the layouts it delivers, converted to 8-bit unsigned and 16-bit
// little-endian, and the ones the sound input refuses.
#include <gtest/gtest.h>

#include "media/sound_fixtures.h"
#include "orxutil/sfile.h"
#include "qt_test_support.h"

namespace {

using namespace qtbuild;
using namespace qttest;

constexpr uint32_t kFloat = 1, kBig = 2, kSigned = 4, kPacked = 8;

TEST(QtLpcm, IntegerLayoutsBecomeTheSoundInputsForm) {
  const Bytes stored = {0x01, 0x82, 0xFF, 0x7F, 0x00, 0x80, 0x10, 0x20};
  const struct {
    uint32_t channels, bits, flags;
    Bytes want;
  } cases[] = {
      {1, 8, kPacked, stored},  // unsigned already
      {2, 8, kSigned | kPacked, {0x81, 0x02, 0x7F, 0xFF, 0x80, 0x00, 0x90, 0xA0}},
      {1, 16, kSigned | kPacked, stored},  // little-endian already
      {2, 16, kSigned | kBig | kPacked, {0x82, 0x01, 0x7F, 0xFF, 0x80, 0x00, 0x20, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, flags " + std::to_string(c.flags));
    const uint32_t frames = uint32_t(stored.size()) / (c.channels * c.bits / 8);
    const MovieTrack t{"soun",   lpcm_entry(c.channels, c.bits, 22050.0, c.flags),
                       22050,    frames,
                       {frames}, {stored}};
    glint::test::TempDir dir;
    const std::string path = write_movie(dir, "l.mov", movie({t}));
    {
      QtFile* f = nullptr;
      QtError error{};
      f = qt_open(path, QuickTimeLimits{}, error, true);
      ASSERT_NE(f, nullptr) << int(error);
      const SoundInfo* s = qt_sound(f);
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(s->supported);
      EXPECT_EQ(s->sample_rate, 22050u);
      EXPECT_EQ(s->channels, c.channels);
      EXPECT_EQ(s->bits, c.bits);
      EXPECT_EQ(s->total_bytes, stored.size());
      EXPECT_EQ(sound_all(f, 3), c.want);  // odd pieces split 16-bit samples
      qt_close(f);
    }
    SFile* sfile = SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, sound_test::keep_message);
    ASSERT_NE(sfile, nullptr);
    SFileClose(sfile);
  }
}

// Float samples, other sizes, unsigned 16-bit, more than two channels,
// several frames per packet, a packet size that does not match, a rate of
// 0 and an `lpcm` in an older description are refused with the sound
// input's message.
TEST(QtLpcm, OtherLayoutsAreRefusedWithTheSoundInputsMessage) {
  const struct {
    const char* name;
    Bytes entry;
  } cases[] = {
      {"float", lpcm_entry(2, 32, 8000, kFloat | kPacked)},
      {"24 bits", lpcm_entry(2, 24, 8000, kSigned | kPacked)},
      {"unsigned 16", lpcm_entry(1, 16, 8000, kPacked)},
      {"3 channels", lpcm_entry(3, 16, 8000, kSigned | kPacked)},
      {"2 frames a packet", lpcm_entry(1, 16, 8000, kSigned | kPacked, 4, 2)},
      {"packet size", lpcm_entry(1, 16, 8000, kSigned | kPacked, 3)},
      {"rate 0", lpcm_entry(1, 16, 0, kSigned | kPacked)},
      {"version 0", sound_entry("lpcm", 1, 16, 8000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MovieTrack t{"soun", c.entry, 8000, 4, {4}, {Bytes(16, 1)}};
    glint::test::TempDir dir;
    const std::string path = write_movie(dir, "l.mov", movie({t}));
    QtError error{};
    QtFile* f = qt_open(path, QuickTimeLimits{}, error, true);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(qt_sound(f)->supported);
    qt_close(f);
    sound_test::messages().lines.clear();
    EXPECT_EQ(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, sound_test::keep_message),
              nullptr);
    EXPECT_EQ(sound_test::last_error(), "Error opening the audio input file.");
  }
}

}  // namespace
