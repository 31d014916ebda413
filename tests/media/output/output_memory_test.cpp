// Every output kind writes frames (and an AVI its sound) as they come: the
// memory a long output needs does not grow with its frame count, and an
// animated GIF abandoned half-way leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orxutil/image.h"
#include "orxutil/ogfile.h"
#include "support/live_heap.h"
#include "support/temp_dir.h"

namespace {

using glint::test::live_heap_bytes;
using glint::test::TempDir;

constexpr uint32_t kWidth = 96, kHeight = 64;

// Frame f: a band that moves, so no two frames are alike; its palette
// changes every 50 frames (the GIF then needs local tables, the AVI
// palette changes).
void make_frame(uint32_t f, bool true_colour, std::vector<uint8_t>& pixels,
                std::vector<uint8_t>& palette) {
  const uint32_t bytes = true_colour ? 4 : 1;
  pixels.assign(size_t(kWidth) * kHeight * bytes, 0);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t v = uint8_t((x + 3 * f) % 32 < 6 ? x * 7 + y * 13 + f : (x / 8) * 16 + y / 8);
      for (uint32_t b = 0; b < bytes; ++b)
        pixels[(size_t(y) * kWidth + x) * bytes + b] = uint8_t(v + 40 * b);
    }
  palette.resize(768);
  for (uint32_t i = 0; i < 768; ++i) palette[i] = uint8_t(i * 5 + f / 50);
}

struct KindCase {
  const char* label;
  const char* name;
  bool true_colour;
  OGFileOptions options;
  bool sound;  // AVI: 44.1 kHz stereo sound paced with the frames
};

OGFileOptions options_with(uint32_t avi_codec, uint32_t animate) {
  OGFileOptions o{};
  o.size = sizeof o;
  o.avi_codec = avi_codec;
  o.animate = animate;
  return o;
}

// The live heap after `short_run` frames and after four times as many, in
// one output of 4 x short_run frames, and the output's size at close.
struct Growth {
  size_t after_short = 0, after_long = 0;
  uint64_t size = 0;
};

Growth write_output(const TempDir& dir, const KindCase& c, uint32_t short_run) {
  Growth g;
  const uint32_t frames = 4 * short_run;
  OGFile* o = OGFileCreateWith(nullptr, dir.file(c.name).c_str(), frames, 25, 1, kWidth, kHeight,
                               kWidth, nullptr, OGFILE_OVERWRITE,
                               c.true_colour ? 0 : OGFILE_FORMAT_8BIT, &c.options);
  if (!o) return g;
  std::vector<uint8_t> pixels, palette, pcm;
  for (uint32_t f = 0; f < frames; ++f) {
    make_frame(f, c.true_colour, pixels, palette);
    OGFilePut(o, pixels.data(), palette.data());
    if (c.sound) {
      const uint32_t due = OGFilePutSoundAmount(o, 44100, 16, 2);
      pcm.resize(due);
      for (uint32_t i = 0; i < due; ++i) pcm[i] = uint8_t(i * 31 + f);
      OGFilePutSound(o, pcm.data(), due);
    }
    if (o->error) break;
    if (f + 1 == short_run) g.after_short = live_heap_bytes();
  }
  g.after_long = live_heap_bytes();
  g.size = OGFileClose(o);
  return g;
}

TEST(OGFileMemory, FlatWithTheFrameCountForEveryKind) {
  TempDir dir;
  const KindCase cases[] = {
      {"AVI uncompressed with sound", "u.avi", true, options_with(0, 0), true},
      {"AVI Motion JPEG with sound", "j.avi", true, options_with(2, 0), true},
      {"AVI RLE8", "r.avi", false, options_with(1, 0), false},
      {"FLIC", "f.flc", false, options_with(0, 0), false},
      {"animated GIF", "a.gif", false, options_with(0, 1), false},
      {"PNG series", "s.png", true, options_with(0, 0), false},
      {"GIF series", "g.gif", false, options_with(0, 0), false},
  };
  // 300 more frames kept whole would take 300 x 6 kB (8-bit) or 300 x 24
  // kB (true colour); indexes may grow by a few dozen bytes a frame.
  constexpr uint32_t kShort = 100;
  constexpr size_t kBound = 512 * 1024;
  for (const KindCase& c : cases) {
    const Growth g = write_output(dir, c, kShort);
    EXPECT_GT(g.size, 0u) << c.label;
    EXPECT_LT(g.after_long, g.after_short + kBound)
        << c.label << ": " << g.after_short << " bytes after " << kShort << " frames, "
        << g.after_long << " after " << 4 * kShort;
  }
  // The animated GIF holds every frame.
  GifAnimationInfo animation{};
  ASSERT_EQ(gifanimationinfo(dir.file("a.gif").c_str(), &animation), 0);
  EXPECT_EQ(animation.images, int32_t(4 * kShort));
}

TEST(OGFileMemory, AnimatedGifAbandonedOrFailedLeavesNothing) {
  TempDir dir;
  const OGFileOptions animate = options_with(0, 1);
  std::vector<uint8_t> pixels, palette;
  make_frame(0, false, pixels, palette);
  // Frames already written are not put in place: the old file stays.
  dir.write("old.gif", "old");
  OGFile* o = OGFileCreateWith(nullptr, dir.file("old.gif").c_str(), 3, 25, 1, kWidth, kHeight,
                               kWidth, nullptr, OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT, &animate);
  ASSERT_NE(o, nullptr);
  OGFilePut(o, pixels.data(), palette.data());
  OGFilePut(o, pixels.data(), palette.data());
  OGFileAbandon(o);
  EXPECT_EQ(dir.read("old.gif"), "old");
  // A folder that does not exist fails on the first frame; close reports 0.
  OGFile* lost = OGFileCreateWith(nullptr, dir.file("no/such/a.gif").c_str(), 2, 25, 1, kWidth,
                                  kHeight, kWidth, nullptr, OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT,
                                  &animate);
  ASSERT_NE(lost, nullptr);
  OGFilePut(lost, pixels.data(), palette.data());
  EXPECT_EQ(lost->error, 1u);
  EXPECT_EQ(OGFileClose(lost), 0u);
  // Closed before any frame came: no file, and 0.
  OGFile* empty = OGFileCreateWith(nullptr, dir.file("empty.gif").c_str(), 2, 25, 1, kWidth,
                                   kHeight, kWidth, nullptr, OGFILE_OVERWRITE, OGFILE_FORMAT_8BIT,
                                   &animate);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(OGFileClose(empty), 0u);
  struct stat info {};
  EXPECT_NE(stat(dir.file("empty.gif").c_str(), &info), 0);
}

}  // namespace
