// The best-palette selection: the box-splitting reduction on small colour
// sets, the reserved system colours, the placement that keeps the previous
// picture, runs of frames and cancellation.
#include "media/palette/best_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media/palette/system_colours.h"
#include "palette_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::Rgb;

uint32_t idx(uint32_t r, uint32_t g, uint32_t b) { return r << 12 | g << 6 | b; }

struct ReduceCase {
  const char* what;
  std::vector<std::pair<uint32_t, uint32_t>> colours;  // 18-bit index, count
  int32_t entries;
  std::vector<uint32_t> expected;  // packed 8-bit colours, box order
};

TEST(ColourReduction, KnownBestBoxes) {
  const ReduceCase cases[] = {
      {"no colours", {}, 10, {}},
      {"no free entries", {{idx(1, 2, 3), 5}}, 0, {}},
      {"one colour stays the mean of its box", {{idx(63, 0, 0), 5}}, 10, {0xFC0000}},
      {"one entry takes the weighted mean",
       {{idx(0, 0, 0), 3}, {idx(40, 20, 8), 1}},
       1,
       {uint32_t(4 * 40 / 4) << 16 | uint32_t(4 * 20 / 4) << 8 | 4 * 8 / 4}},
      {"two colours come out exact",
       {{idx(0, 0, 0), 9}, {idx(63, 0, 0), 1}},
       3,
       {0x000000, 0xFF0000}},
      {"two clusters split between them",
       {{idx(10, 10, 10), 100},
        {idx(11, 10, 10), 100},
        {idx(50, 50, 50), 100},
        {idx(51, 50, 50), 100}},
       2,
       {0x2A2828, 0xCAC8C8}},
      // Green weighs most: the colour apart on green gets its own box.
      {"green differences cost most",
       {{idx(0, 0, 0), 1}, {idx(0, 20, 0), 1}, {idx(20, 0, 0), 1}},
       2,
       {0x280000, 0x005000}},
      {"no more boxes than colours",
       {{idx(1, 1, 1), 1}, {idx(2, 2, 2), 1}, {idx(3, 3, 3), 1}},
       50,
       {0x040404, 0x080808, 0x0C0C0C}},
  };
  for (const ReduceCase& c : cases) {
    std::vector<uint32_t> counts(kColourIndices, 0);
    for (auto [index, n] : c.colours) counts[index] = n;
    std::vector<uint32_t> got = reduce_colours(counts, c.entries, nullptr);
    std::sort(got.begin(), got.end());
    std::vector<uint32_t> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.what;
  }
}

TEST(ColourReduction, EveryColourOfAFullCubeFindsAnEntry) {
  // 4096 colours, 236 entries: every box is used and the error shrinks.
  std::vector<uint32_t> counts(kColourIndices, 0);
  for (uint32_t r = 0; r < 64; r += 4)
    for (uint32_t g = 0; g < 64; g += 4)
      for (uint32_t b = 0; b < 64; b += 4) counts[idx(r, g, b)] = 1 + (r + g + b) % 7;
  const std::vector<uint32_t> got = reduce_colours(counts, 236, nullptr);
  ASSERT_EQ(got.size(), 236u);
  std::vector<uint32_t> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

std::vector<std::string> g_texts;
int g_cancel_on = -1;  // cancel the progress line with this number (0-based)
uint8_t record(const char* text, uint32_t) {
  g_texts.push_back(text);
  return g_cancel_on >= 0 && int(g_texts.size()) - 1 == g_cancel_on;
}

struct Opened {
  GFile* g = nullptr;
  ~Opened() { GFileClose(g); }
};

GFile* open_8bit(const std::string& name, uint32_t flags, int32_t per_palette, int32_t first,
                 int32_t size, int32_t system_mode, GFileStatusCallback status = nullptr) {
  return GFileOpen(name.c_str(), flags, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, per_palette, first,
                   size, 0, system_mode, 2, nullptr, nullptr, status);
}

int32_t best(GFile* g, uint8_t* palette, const uint8_t* picture = nullptr, int32_t w = 0,
             int32_t h = 0, int32_t pitch = 0, int32_t ox = 0, int32_t oy = 0, int32_t ex = 0,
             int32_t ey = 0) {
  return GFileBestPalette(g, palette, picture, w, h, pitch, ox, oy, ex, ey, 0, 0, 0, 100, 1.0f, 0);
}

TEST(BestPalette, SystemColoursAreReservedAndNotChosenAgain) {
  glint::test::TempDir dir;
  // White and red are system colours; the third colour is the only choice.
  dir.write("p.bmp", test::bmp24(6, 4, [](uint32_t x, uint32_t) {
              return x < 2 ? Rgb{255, 255, 255} : x < 4 ? Rgb{255, 0, 0} : Rgb{48, 100, 148};
            }));
  // Only a range that covers the reserved entries keeps white and red out
  // of the choice.
  struct Case {
    int32_t first, size, chosen;
  } cases[] = {{0, 256, 1}, {0, 100, 3}, {150, 50, 3}};
  for (const Case& c : cases) {
    Opened o{open_8bit(dir.file("p.bmp"), 1, 0, c.first, c.size, 0)};
    ASSERT_NE(o.g, nullptr);
    uint8_t palette[768];
    std::memset(palette, 0x77, sizeof palette);
    EXPECT_EQ(best(o.g, palette), 0x10000);
    const uint32_t start = c.first < 10 ? 10 : uint32_t(c.first);
    for (uint32_t k = 0; k < 256; ++k) {
      const Rgb e = test::entry(palette, k);
      if (k < 10 || k >= 246) {
        const uint8_t* sys = k < 10 ? kSystemColoursLow[k] : kSystemColoursHigh[k - 246];
        EXPECT_EQ(e, (Rgb{sys[0], sys[1], sys[2]})) << k;
      } else if (k >= start && k < start + uint32_t(c.chosen)) {
        EXPECT_NE(e, (Rgb{0x77, 0x77, 0x77}))
            << "range " << c.first << "+" << c.size << " entry " << k;
      } else {
        EXPECT_EQ(e, (Rgb{0x77, 0x77, 0x77}))
            << "range " << c.first << "+" << c.size << " entry " << k;
      }
    }
    if (c.chosen == 1) {
      EXPECT_EQ(test::entry(palette, 10), (Rgb{48, 100, 148}));
    }
  }
}

TEST(BestPalette, TwoColoursMakeExactlyTwoEntries) {
  glint::test::TempDir dir;
  dir.write("p.bmp", test::bmp24(5, 3, [](uint32_t x, uint32_t y) {
              return (x + y) % 2 ? Rgb{203, 16, 40} : Rgb{12, 81, 243};
            }));
  Opened o{open_8bit(dir.file("p.bmp"), 1, 0, 0, 8, 2)};
  ASSERT_NE(o.g, nullptr);
  uint8_t palette[768] = {};
  best(o.g, palette);
  int found = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    const Rgb e = test::entry(palette, k);
    // Boxes of one or two colours give the colours exactly (6 bits widened).
    if (e == Rgb{203, 16, 40} || e == Rgb{12, 81, 243})
      ++found;
    else
      EXPECT_EQ(e, (Rgb{0, 0, 0})) << k;
  }
  EXPECT_EQ(found, 2);
}

// Colours that only moved between entries: each goes back to the entry the
// previous picture uses it through, so the picture stays the same.
TEST(BestPalette, MovedColoursKeepThePreviousPicture) {
  const Rgb previous[4] = {{32, 32, 32}, {0, 0, 60}, {60, 0, 0}, {0, 60, 0}};
  const uint8_t picture[4 * 4] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 0, 0, 1, 2, 3, 0, 0};
  glint::test::TempDir dir;
  dir.write("p.bmp", test::bmp24(4, 4, [&](uint32_t x, uint32_t y) {
              return previous[picture[y * 4 + x]];
            }));
  for (bool with_picture : {true, false}) {
    Opened o{open_8bit(dir.file("p.bmp"), 1, 0, 0, 4, 2)};
    ASSERT_NE(o.g, nullptr);
    uint8_t palette[768] = {};
    for (uint32_t k = 0; k < 4; ++k) std::memcpy(palette + 3 * k, &previous[k], 3);
    best(o.g, palette, with_picture ? picture : nullptr, 4, 4, 4);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(test::entry(palette, k), previous[k]) << k;
  }
}

TEST(BestPalette, PreviousPictureIsReadOnlyWhereTheFrameLay) {
  // The frame lay 3 rows down and 2 columns right in an 8 x 6 picture: the
  // usage count reads those rows only (a buffer of exactly the picture, so
  // a read past it is caught), and the blank rows count as entry 0.
  glint::test::TempDir dir;
  dir.write("p.bmp", test::bmp24(6, 3, [](uint32_t, uint32_t) { return Rgb{0, 0, 60}; }));
  Opened o{open_8bit(dir.file("p.bmp"), 1, 0, 0, 4, 2)};
  ASSERT_NE(o.g, nullptr);
  std::vector<uint8_t> picture(8 * 6, 1);
  for (int y = 3; y < 6; ++y)
    for (int x = 2; x < 8; ++x) picture[size_t(y * 8 + x)] = uint8_t(1 + y % 3);
  uint8_t palette[768] = {};
  palette[3 * 1] = 200;
  palette[3 * 2 + 1] = 200;
  palette[3 * 3 + 2] = 56;
  best(o.g, palette, picture.data(), 8, 6, 8, -2, -3, 0, 0);
  // The new colour replaces the nearest colour in use; the others stay.
  EXPECT_EQ(test::entry(palette, 3), (Rgb{0, 0, 60}));
  EXPECT_EQ(test::entry(palette, 1), (Rgb{200, 0, 0}));
  EXPECT_EQ(test::entry(palette, 2), (Rgb{0, 200, 0}));
}

std::string raw_with_palette_change(uint32_t frames, uint32_t change_at) {
  std::string raw = "RAWB";
  test::put_le32(raw, frames);
  test::put_le32(raw, 4);
  test::put_le32(raw, 2);
  test::put_le32(raw, uint32_t(-6667));
  test::put_le32(raw, 0);
  raw += test::ramp_palette();
  for (uint32_t f = 0; f < frames; ++f) {
    if (f == change_at) {
      test::put_le32(raw, 0);
      std::string other = test::ramp_palette();
      for (char& c : other) c = char(255 - uint8_t(c));
      raw += other;
    }
    test::put_le32(raw, 1);
    raw += std::string(8, char(f * 20));
  }
  return raw;
}

TEST(BestPalette, ANewInputPaletteEndsTheRunInPaletteChangeMode2) {
  glint::test::TempDir dir;
  dir.write("c.raw", raw_with_palette_change(6, 3));
  Opened o{open_8bit(dir.file("c.raw"), 3, 0, 0, 256, 2)};
  ASSERT_NE(o.g, nullptr);
  uint8_t palette[768] = {};
  EXPECT_EQ(best(o.g, palette), 3);
  EXPECT_EQ(o.g->frames_read, 4u);  // the fourth frame waits for the next run
  EXPECT_EQ(best(o.g, palette), 0x10000);
  EXPECT_EQ(o.g->frames_read, 6u);
}

TEST(BestPalette, FramesPerPaletteAndOwnPalettes) {
  glint::test::TempDir dir;
  dir.write("r.raw", test::raw_file(5, 4, 2, -6667));
  {
    Opened o{open_8bit(dir.file("r.raw"), 1, 2, 0, 256, 2)};
    ASSERT_NE(o.g, nullptr);
    uint8_t palette[768] = {};
    EXPECT_EQ(best(o.g, palette), 2);
    EXPECT_EQ(best(o.g, palette), 2);
    EXPECT_EQ(best(o.g, palette), 0x10000);
  }
  {
    // An 8-bit input shown with its own palette: its entries are copied.
    Opened o{open_8bit(dir.file("r.raw"), 1, 0x10000, 0, 256, 1)};
    ASSERT_NE(o.g, nullptr);
    uint8_t palette[768] = {};
    EXPECT_EQ(best(o.g, palette), 1);
    EXPECT_EQ(test::entry(palette, 100), (Rgb{100, 155, 50}));
    EXPECT_EQ(test::entry(palette, 255), (Rgb{255, 255, 255}));  // system colour
  }
}

TEST(BestPalette, CancelWhileCountingLeavesThePalette) {
  glint::test::TempDir dir;
  dir.write("r.raw", test::raw_file(5, 4, 2, -6667));
  g_texts.clear();
  g_cancel_on = 1;  // the second frame's line
  Opened o{open_8bit(dir.file("r.raw"), 1, 4, 0, 256, 2, record)};
  ASSERT_NE(o.g, nullptr);
  uint8_t palette[768];
  std::memset(palette, 9, sizeof palette);
  EXPECT_EQ(best(o.g, palette), 0);
  for (uint8_t v : palette) ASSERT_EQ(v, 9);
  ASSERT_EQ(g_texts.size(), 2u);
  EXPECT_EQ(g_texts[0], dir.file("r.raw") + " frame 1 of 5...");
  g_cancel_on = -1;
}

TEST(BestPalette, ReductionProgressAndPlacementLines) {
  glint::test::TempDir dir;
  dir.write("p.bmp", test::bmp24(8, 8, [](uint32_t x, uint32_t y) {
              return Rgb{uint8_t(x * 32), uint8_t(y * 32), 7};
            }));
  g_texts.clear();
  Opened o{open_8bit(dir.file("p.bmp"), 1, 0, 0, 256, 0, record)};
  ASSERT_NE(o.g, nullptr);
  uint8_t palette[768] = {};
  best(o.g, palette);
  ASSERT_GE(g_texts.size(), 3u);
  EXPECT_EQ(g_texts[1], "Reducing the number of colors (1%)...");
  EXPECT_EQ(g_texts.back(), "Minimizing palette changes...");
}

}  // namespace
}  // namespace media
