// The QuickTime reader follows the start of a track's edit list: a media
// time in the first edit skips the start of the track, an empty first edit
// delays it (black frames, silence); edits that do not fit are ignored.
#include <gtest/gtest.h>

#include <algorithm>

#include "qt_test_support.h"

namespace {

using namespace qtbuild;
using namespace qttest;

Bytes solid(uint8_t v) { return Bytes(12, v); }  // 2 x 2 pixels, 24 bits

TEST(QtEdits, VideoStartAndDelay) {
  // Six samples of 100 units at 600 a second; movie time at 1200 a second.
  const struct {
    const char* name;
    std::vector<Edit> edits;
    bool wide;
    uint64_t rate_num, rate_den;
    std::vector<uint8_t> shown;  // 0: black
  } cases[] = {
      {"none", {}, false, 6, 1, {10, 20, 30, 40, 50, 60}},
      {"start 0", {{1200, 0}}, false, 6, 1, {10, 20, 30, 40, 50, 60}},
      {"start 200", {{800, 200}}, false, 6, 1, {30, 40, 50, 60}},
      {"start 200, wide", {{800, 200}}, true, 6, 1, {30, 40, 50, 60}},
      {"start inside a sample", {{700, 250}}, false, 48, 7, {30, 40, 50, 60}},
      {"delay", {{200, -1}, {1200, 0}}, false, 6, 1, {0, 10, 20, 30, 40, 50, 60}},
      {"delay, then start", {{1200, -1}, {600, 300}}, false, 6, 1, {0, 0, 0, 0, 0, 0, 40, 50, 60}},
      {"start at the end", {{1200, 600}}, false, 6, 1, {10, 20, 30, 40, 50, 60}},
      {"start past 32 bits", {{1200, int64_t(1) << 40}}, true, 6, 1, {10, 20, 30, 40, 50, 60}},
      {"other negative time", {{1200, -5}}, false, 6, 1, {10, 20, 30, 40, 50, 60}},
      // Millions of black frames from a few header bytes are not followed.
      {"delay past an hour", {{1200 * 3601, -1}, {1200, 0}}, false, 6, 1,
       {10, 20, 30, 40, 50, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MovieTrack t{"vide",
                 video_entry("raw ", 2, 2, 24),
                 600,
                 600,
                 {100, 100, 100, 100, 100, 100},
                 {solid(10), solid(20), solid(30), solid(40), solid(50), solid(60)},
                 c.edits,
                 c.wide};
    glint::test::TempDir dir;
    Opened r(write_movie(dir, "e.mov", movie({t}, false, 1200)));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    const VideoInfo* v = qt_video(r.file);
    ASSERT_EQ(v->frame_count, c.shown.size());
    EXPECT_EQ(v->rate_numerator, c.rate_num);
    EXPECT_EQ(v->rate_denominator, c.rate_den);
    // Forward, then backward (a decoded sample or black must not stick).
    for (uint32_t n = 0; n < c.shown.size(); ++n)
      EXPECT_EQ(frame_rgbx(r.file, n)[0], c.shown[n]) << n;
    for (uint32_t n = uint32_t(c.shown.size()); n-- > 0;)
      EXPECT_EQ(frame_rgbx(r.file, n)[0], c.shown[n]) << n;
  }
}

TEST(QtEdits, SoundStartAndDelay) {
  Bytes stored;
  for (uint8_t k = 0; k < 16; ++k) stored.push_back(uint8_t(0x90 + k));
  const struct {
    const char* name;
    int bits;  // 8: `raw ` mono; 16: `sowt` stereo
    std::vector<Edit> edits;
    size_t silence, skipped;  // bytes
  } cases[] = {
      {"none", 8, {}, 0, 0},
      {"start", 8, {{1000, 4}}, 0, 4},
      {"start, 16-bit", 16, {{1000, 2}}, 0, 8},
      {"delay", 8, {{3, -1}, {1000, 0}}, 24, 0},
      {"delay, 16-bit", 16, {{1, -1}}, 32, 0},
      {"delay, then start", 8, {{1, -1}, {1000, 5}}, 8, 5},
      {"start past the end", 8, {{1000, 16}}, 0, 0},
      {"delay past the longest silence", 8, {{345600001, -1}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t frames = c.bits == 8 ? 16 : 4;
    const Bytes entry =
        c.bits == 8 ? sound_entry("raw ", 1, 8, 8000) : sound_entry("sowt", 2, 16, 8000);
    const MovieTrack t{"soun", entry, 8000, frames, {frames}, {stored}, c.edits};
    glint::test::TempDir dir;
    QtError error{};
    QtFile* f =
        qt_open(write_movie(dir, "s.mov", movie({t}, false, 1000)), QuickTimeLimits{}, error);
    ASSERT_NE(f, nullptr) << int(error);
    Bytes want(c.silence, c.bits == 8 ? 0x80 : 0);
    want.insert(want.end(), stored.begin() + ptrdiff_t(c.skipped), stored.end());
    EXPECT_EQ(qt_sound(f)->total_bytes, want.size());
    EXPECT_EQ(sound_all(f, 5), want);
    qt_close(f);
  }
}

// A sample that lies outside the file ends the track there, with and
// without a start in the edit list; the frames before it keep their times.
TEST(QtEdits, ASampleOutsideTheFileEndsTheTrack) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited);
    MovieTrack t{"vide",          video_entry("raw ", 2, 2, 24),    600, 300,
                 {100, 100, 100}, {solid(10), solid(20), solid(30)}};
    if (edited) t.edits = {{200, 100}};
    Bytes file = movie({t});
    // The third size in the sample size table becomes far larger than the file.
    const std::string stsz = "stsz";
    const auto at = std::search(file.begin(), file.end(), stsz.begin(), stsz.end());
    ASSERT_NE(at, file.end());
    const size_t third = size_t(at - file.begin()) + 4 + 12 + 8;
    file[third] = 0x7F;
    glint::test::TempDir dir;
    Opened r(write_movie(dir, "cut.mov", file));
    ASSERT_NE(r.file, nullptr) << int(r.error);
    const std::vector<uint8_t> shown =
        edited ? std::vector<uint8_t>{20} : std::vector<uint8_t>{10, 20};
    ASSERT_EQ(qt_video(r.file)->frame_count, shown.size());
    for (uint32_t n = 0; n < shown.size(); ++n) EXPECT_EQ(frame_rgbx(r.file, n)[0], shown[n]);
  }
}

}  // namespace
