// The media input's open: detection, errors, geometry, placement, frame
// range and rates, and the rate conversion they drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/gfile_fixtures.h"
#include "media/input/gfile_settings.h"
#include "media/sound_fixtures.h"
#include "orxutil/glint.h"
#include "support/dorn_builder.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::delivered_indices;
using test::open_simple;

// One rate case. period is written into the raw file, read_num and read_den override the source
// rate, and out_num and out_den set the output rate. first and last are a frame range counted from
// 1, and zeros leave each of these at its default.
struct RateCase {
  const char* what;
  uint32_t frames;
  int32_t period;  // of the raw file
  int32_t read_num, read_den, out_num, out_den, first, last;
  uint32_t output_frames;
  std::vector<uint32_t> shown;  // empty: not checked
};

TEST(GFileRates, DeliverTheSourceFramesTheRatesAsk) {
  // A period of 10000 gives 10 frames a second, and -33 is 33 ms. Doubling to 20/1 shows each of
  // 10 frames twice, and 5/1 keeps every second frame. 30/1 read and 15/1 out on 100 frames gives
  // 50. An output of 1/1000 would round to no frames, so the count stays 100. First 5 with last 3
  // leaves frame 5 alone, at index 4. A last of 99 is capped at 10, giving indices 7 to 9.
  const RateCase cases[] = {
      {"10 at 10/1 delivered at 20/1 repeats each", 10, 10000, 0, 0, 20, 1, 0, 0, 20, {0, 0, 1, 1,
                                                                                       2, 2, 3, 3,
                                                                                       4, 4, 5, 5,
                                                                                       6, 6, 7, 7,
                                                                                       8, 8, 9, 9}},
      {"10 at 10/1 delivered at 5/1 skips", 10, 10000, 0, 0, 5, 1, 0, 0, 5, {0, 2, 4, 6, 8}},
      {"read 30/1, out 15/1 on 100 frames", 100, -33, 30, 1, 15, 1, 0, 0, 50, {}},
      {"an output rate that delivers nothing falls back", 100, -33, 30, 1, 1, 1000, 0, 0, 100, {}},
      {"first 5, last 3 gives frame 5 only", 10, 10000, 0, 0, 0, 0, 5, 3, 1, {4}},
      {"first and last capped at the count", 10, 10000, 0, 0, 0, 0, 8, 99, 3, {7, 8, 9}},
      {"negative rates count as magnitudes", 4, 10000, -10, 1, 0, 0, 0, 0, 4, {0, 1, 2, 3}},
  };
  glint::test::TempDir dir;
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is rewritten for each case, so every open sees only that case's frame count and
    // period.
    dir.write("clip.raw", test::raw_file(c.frames, 4, 2, c.period));
    GFile* g = open_simple(dir.file("clip.raw"), 0, c.read_num, c.read_den, c.out_num, c.out_den,
                           c.first, c.last);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->output_frame_count, c.output_frames);
    if (!c.shown.empty()) {
      EXPECT_EQ(delivered_indices(g), c.shown);
      EXPECT_EQ(g->end_of_input, 1u);
    }
    GFileClose(g);
  }
}

// A negative period is in milliseconds and a positive one in units of 10 microseconds, so -40 is
// 25/1 and 3337 is 100000/3337. output_period comes back negative in 10-microsecond units, so 40
// ms is -4000. A period of 0 gives no rate and the open fails.
TEST(GFileRates, SourceRateFromThePeriodAndTheOutputPeriod) {
  glint::test::TempDir dir;
  struct Case {
    int32_t period;
    uint32_t num, den;
    int32_t output_period;
  } cases[] = {
      {-40, 25, 1, -4000},          // 40 ms
      {3337, 100000, 3337, -3337},  // 10-microsecond units
      {0, 0, 0, 0},                 // no rate: refused
  };
  for (const Case& c : cases) {
    dir.write("p.raw", test::raw_file(2, 4, 2, c.period));
    GFile* g = open_simple(dir.file("p.raw"));
    if (c.num == 0) {
      EXPECT_EQ(g, nullptr);
      continue;
    }
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->source_rate_num, c.num);
    EXPECT_EQ(g->source_rate_den, c.den);
    EXPECT_EQ(g->output_period, c.output_period);
    GFileClose(g);
  }
}

// Against a 640 x 480 source, 0 keeps the source size and -2 doubles it. A -1 on one side follows
// the other side's scale (240 high gives 320 wide), or keeps the source size when both are -1.
// Each half flag halves its axis, but not below 1.
TEST(GFileGeometry, ScaledSizes) {
  struct Case {
    int32_t w, h;
    uint32_t flags;
    uint32_t sw, sh;
  } cases[] = {
      {-1500, 0, 0, 320, 480},
      {-2, -2, 0, 1280, 960},
      {-1, 240, 0, 320, 240},
      {320, -1, 0, 320, 240},
      {-1, -1, 0, 640, 480},
      {0, 0, GFILE_HALF_WIDTH, 320, 480},
      {0, 0, GFILE_HALF_HEIGHT | GFILE_HALF_WIDTH, 320, 240},
      {1, 1, GFILE_HALF_WIDTH, 1, 1},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(scaled_size(c.w, c.h, 640, 480, c.flags, w, h));
    EXPECT_EQ(w, c.sw) << c.w << " " << c.h;
    EXPECT_EQ(h, c.sh) << c.w << " " << c.h;
  }
  uint32_t w = 0, h = 0;
  // -100 would make the picture 640 x 100 = 64,000 pixels wide, and scaled_size reports failure.
  EXPECT_FALSE(scaled_size(-100, 0, 640, 480, 0, w, h)) << "64000 pixels wide is refused";
}

// place_axis takes the picture's position x, the picture size w and the canvas size c. For x = 30,
// w = 50, c = 30, 20 columns show from column 30 and 10 canvas columns are left over. The cases
// cross both edges so results change without jumps: x at w and beyond give the same, as do x at -c
// and further left.
TEST(GFileGeometry, PlacementIsOneRuleWithoutJumps) {
  struct Case {
    int32_t x;
    uint32_t w, c;
    uint32_t first, shown, excess;
    int32_t offset;
  } cases[] = {
      {0, 50, 30, 0, 30, 0, 0},        // the canvas inside the picture
      {30, 50, 30, 30, 20, 10, 0},     // runs past the right edge
      {50, 50, 30, 50, 0, 30, 0},      // x = w: nothing shown, the whole canvas after it
      {80, 50, 30, 50, 0, 30, 0},      // beyond: the same, no jump
      {-10, 50, 100, 0, 50, 40, -10},  // before the picture
      {-10, 50, 30, 0, 20, 0, -10},   {-30, 50, 30, 0, 0, 0, -30},  // x = -c
      {-90, 50, 30, 0, 0, 0, -30},                                  // further left: the same
  };
  for (const Case& c : cases) {
    const AxisPlacement p = place_axis(c.x, c.w, c.c);
    EXPECT_EQ(p.first, c.first) << c.x;
    EXPECT_EQ(p.shown, c.shown) << c.x;
    EXPECT_EQ(p.excess, c.excess) << c.x;
    EXPECT_EQ(p.offset, c.offset) << c.x;
  }
}

TEST(GFileGeometry, CanvasKeepsPixelsOutsideThePicture) {
  glint::test::TempDir dir;
  dir.write("c.raw", test::raw_file(1, 4, 2, -40, 7));
  // An x of -2 and y of -1 place the 4 x 2 picture on an 8 x 4 canvas. All 4 picture columns are
  // shown, 8 - 2 - 4 = 2 columns are excess, and the pitch is 32 bytes, 8 pixels of 4 bytes each.
  GFile* g = GFileOpen(dir.file("c.raw").c_str(), 0, 0, 0, 0, 0, 0, 0, -2, -1, 8, 4, 0, 0, 0x10000,
                       0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->offset_x, -2);
  EXPECT_EQ(g->columns_shown, 4u);
  EXPECT_EQ(g->excess_x, 2u);
  EXPECT_EQ(g->output_pitch, 32u);
  // Filling with 0xEE shows which pixels the frame writes: only the picture's rectangle changes,
  // and the rest keeps the caller's bytes.
  std::vector<uint8_t> own(size_t(g->output_pitch) * 4, 0xEE);
  g->output = own.data();  // the caller's buffer: never freed by the close
  ASSERT_TRUE(test::get(g));
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool picture = x >= 2 && x < 6 && y >= 1 && y < 3;
      EXPECT_EQ(test::pixel32(g, x, y), picture ? test::ramp_colour(7) : 0xEEEEEEEEu)
          << x << "," << y;
    }
  GFileClose(g);
}

TEST(GFileOpenErrors, NamesTheInputAndRefusesDamagedRawFiles) {
  glint::test::TempDir dir;
  test::messages().clear();
  // Each damaged copy changes header bytes of a good one-frame file: a width of 65536, a frame
  // count of 0, or 4096 x 4096 in an 80-byte file.
  std::string huge = test::raw_file(1, 4, 2, -40);
  test::put_le32(huge, 0);
  huge.replace(8, 4, std::string("\x00\x00\x01\x00", 4));  // width 65536
  dir.write("huge.raw", huge);
  std::string empty = test::raw_file(1, 4, 2, -40);
  empty.replace(4, 4, std::string(4, '\0'));  // no frames
  dir.write("empty.raw", empty);
  std::string big = test::raw_file(1, 4, 2, -40);
  big.replace(8, 8, std::string("\x00\x10\x00\x00\x00\x10\x00\x00", 8));  // 4096 x 4096, 80 bytes
  dir.write("big.raw", big);
  dir.write("junk.xyz", "nothing anyone reads");
  // movie.gnt is never written, so it covers a missing file. Every case must end with the same
  // message naming the input.
  for (const char* name : {"movie.gnt", "huge.raw", "empty.raw", "big.raw", "junk.xyz"}) {
    test::messages().clear();
    GFile* g = open_simple(dir.file(name), 0, 0, 0, 0, 0, 0, 0, test::collect);
    EXPECT_EQ(g, nullptr) << name;
    ASSERT_FALSE(test::messages().empty()) << name;
    EXPECT_EQ(test::messages().back(), "2:Error opening: " + dir.file(name));
  }
}

TEST(GFileOpenErrors, ARawFileThatStopsEarlyEndsWithoutReadingPastIt) {
  glint::test::TempDir dir;
  std::string raw = test::raw_file(3, 4, 2, -40);
  // Cutting 20 bytes drops frames 2 and 3, and a zero tag is appended. Three frames are still
  // delivered, all of them frame 0.
  raw.resize(raw.size() - 8 - 8 - 4);  // frames 2 and 3 are gone
  raw += std::string(4, '\0');         // and a stray tag 0 at the very end
  dir.write("short.raw", raw);
  GFile* g = open_simple(dir.file("short.raw"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(delivered_indices(g), (std::vector<uint32_t>{0, 0, 0}));
  GFileClose(g);
}

TEST(GFileDetection, DefaultExtensionsAndKinds) {
  glint::test::TempDir dir;
  // The encoder writes three 8 x 4 frames in which pixel i holds i * 3 + f. The 40 given here
  // comes back as a source rate of 25.
  GlintEncoder* encoder = GlintEncoderOpen(8, 4, 40, 0);
  const std::string palette = test::ramp_palette();
  std::vector<uint8_t> pixels(32);
  for (int f = 0; f < 3; ++f) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 3 + f);
    ASSERT_EQ(GlintEncoderAddFrame(encoder, pixels.data(),
                                   reinterpret_cast<const uint8_t*>(palette.data())),
              1);
  }
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("clip.gnt").c_str()), 1);
  GlintEncoderClose(encoder);
  dir.write("still.raw", test::raw_file(1, 4, 2, -40));

  // Opened with no extension, the file found is clip.gnt, and name keeps its full path.
  GFile* g = open_simple(dir.file("clip"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_GLINTER));
  EXPECT_STREQ(g->kind_name, "Glinter");
  EXPECT_EQ(std::string(g->name), dir.file("clip.gnt"));
  EXPECT_EQ(g->frame_count, 3u);
  EXPECT_EQ(g->source_rate_num, 25u);
  GFileClose(g);

  g = open_simple(dir.file("still"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_RAW));
  GFileClose(g);

  // 8-bit output of an 8-bit Glinter source copies indices and palette.
  g = open_simple(dir.file("clip.gnt"), 1);
  ASSERT_NE(g, nullptr);
  for (int f = 0; f < 3; ++f) {
    ASSERT_TRUE(test::get(g));
    // The output is 8 wide, so pixel i sits at row i / 8, column i % 8 of the pitched buffer.
    for (uint32_t i = 0; i < 32; ++i)
      ASSERT_EQ(g->output[(i / 8) * g->output_pitch + i % 8], uint8_t(i * 3 + f)) << f << " " << i;
  }
  // The decoder keeps 6 bits per component: compare the top 6 bits.
  for (int i = 0; i < 768; ++i) ASSERT_EQ(g->output_palette[i] >> 2, uint8_t(palette[i]) >> 2) << i;
  GFileClose(g);
}

// Sound without pictures opens as black 4 x 4 frames at 15 per second,
// enough to span the sound: WAV files by their header whatever the name
// says, without an extension, in lists; raw frame files stay raw.
TEST(GFileDetection, SoundOnlyInputs) {
  glint::test::TempDir dir;
  // 1.5 s of 22050 Hz 16-bit mono: 22.5 frames' worth, so 23.
  const std::string second_and_half(22050 * 3, '\x01');
  dir.write("tone.wav", sound_test::wav(22050, 1, 16, second_and_half));
  dir.write("tone.dat", sound_test::wav(22050, 1, 16, second_and_half));
  dir.write("two.lst", dir.file("tone.wav") + "\n" + dir.file("tone.dat") + "\n");
  dir.write("still.raw", test::raw_file(1, 4, 2, -40));
  // tone.dat is a WAV under another extension and tone has none, yet all three must open as sound.
  for (const char* name : {"tone.wav", "tone", "tone.dat"}) {
    SCOPED_TRACE(name);
    GFile* g = open_simple(dir.file(name));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_SOUND_ONLY));
    EXPECT_STREQ(g->kind_name, "Sound-only");
    EXPECT_EQ(g->has_sound, 1u);
    EXPECT_EQ(g->source_width, 4u);
    EXPECT_EQ(g->source_height, 4u);
    EXPECT_EQ(g->source_rate_num, 15u);
    EXPECT_EQ(g->source_rate_den, 1u);
    EXPECT_EQ(g->frame_count, 23u);
    uint32_t frames = 0;
    // The cap of 100 stops the loop if end_of_input is never set. The top byte is masked off so
    // that only colour is checked.
    while (!g->end_of_input && frames < 100) {
      ASSERT_TRUE(test::get(g));
      ++frames;
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) ASSERT_EQ(test::pixel32(g, x, y) & 0xFFFFFF, 0u);
    }
    EXPECT_EQ(frames, 23u);
    GFileClose(g);
  }
  GFile* g = open_simple(dir.file("two.lst"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_LIST));
  EXPECT_EQ(g->has_sound, 1u);
  // The two 23-frame sound files in the list give 46 frames.
  EXPECT_EQ(g->frame_count, 46u);
  GFileClose(g);
  g = open_simple(dir.file("still.raw"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_RAW));
  GFileClose(g);
}

// A self-contained player program whose animation is of the Dorn kind: the
// string table's offset leads to it, and it reads like the file itself.
TEST(GFileDetection, DornAnimationInsidePlayerProgram) {
  glint::test::TempDir dir;
  glint::test::DornFile dorn;
  dorn.width = 24;
  dorn.height = 8;
  dorn.frames.resize(5);
  test::PeFile pe;
  pe.strings = {u"Player", u"Data:000000"};
  std::string program = pe.bytes();
  // The offset string is first built with six zeros, so the program already has its final size.
  // The real six-digit size then replaces them without changing the length, so the Dorn data
  // appended afterwards starts exactly at that offset.
  std::string digits = std::to_string(program.size());
  digits.insert(0, 6 - digits.size(), '0');
  pe.strings[1] = u"Data:" + std::u16string(digits.begin(), digits.end());
  program = pe.bytes();
  dir.write("SHOW.EXE", program + dorn.build_string());
  GFile* g = open_simple(dir.file("SHOW.EXE"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_DORN));
  EXPECT_EQ(g->source_width, 24u);
  EXPECT_EQ(g->source_height, 8u);
  EXPECT_EQ(g->source_frame_count, 5u);
  uint32_t frames = 0;
  while (!g->end_of_input && frames < 20) {
    ASSERT_TRUE(test::get(g));
    ++frames;
  }
  EXPECT_EQ(frames, 5u);
  GFileReset(g);
  EXPECT_TRUE(test::get(g));
  GFileClose(g);
  // Neither kind at the offset: refused, nothing left open.
  dir.write("BAD.EXE", program + std::string(4096, 'x'));
  // 4096 bytes of x after the program are neither kind, so the open fails.
  g = open_simple(dir.file("BAD.EXE"));
  EXPECT_EQ(g, nullptr);
  GFileClose(g);
}

}  // namespace
}  // namespace media
