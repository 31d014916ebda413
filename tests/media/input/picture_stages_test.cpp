/*
 * Calls each per-frame picture stage directly on small hand-built frames and compares the output
 * pixels with worked values. Frames are stored as little-endian 0xAARRGGBB words, so byte 0 of a
 * pixel is blue and byte 3 is alpha. run fills the output with 0xEE first, so any byte a stage
 * fails to write shows up in the comparison. Besides the per-component adjustments, the tests
 * cover the pixel reader for 8-, 16- and 24-bit input, deinterlacing, a 3x3 per-byte median with
 * copied borders, and an ordered dither to 24 bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "media/input/picture_chain.h"

namespace media {
namespace {

// Packs four 8-bit components as 0xAARRGGBB; inputs above 255 would overlap their neighbours.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A 32-bit frame built from 0xAARRGGBB values, row by row.
struct Frame32 {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  // Each value is written low byte first, so memory holds blue, green, red, alpha.
  Frame32(int32_t w, int32_t h, std::vector<uint32_t> pixels)
      : width(w), height(h), bytes(pixels.size() * 4) {
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int b = 0; b < 4; ++b) bytes[i * 4 + size_t(b)] = uint8_t(pixels[i] >> (8 * b));
  }
  // The view is top-down, with stride width × 4, no padding and no palette.
  FrameView view() const { return FrameView{bytes.data(), width * 4, 32, nullptr, width, height}; }
};

// Reverses the Frame32 packing at four bytes per pixel, low byte first; a trailing partial pixel
// is dropped.
std::vector<uint32_t> pixels_of(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i)
    for (int b = 0; b < 4; ++b) out[i] |= uint32_t(bytes[i * 4 + size_t(b)]) << (8 * b);
  return out;
}

using Stage = void (*)(const FrameView&, uint8_t*);

std::vector<uint32_t> run(const Frame32& in, Stage stage) {
  std::vector<uint8_t> out(in.bytes.size(), 0xEE);
  stage(in.view(), out.data());
  return pixels_of(out);
}

// One pixel through one of the per-component stages.
TEST(PictureStages, ComponentAdjustments) {
  // Brightness acts as a percentage: 33 percent of 100 is 33, of 3 is 0.99, truncated to 0, and of
  // 255 is 84.15, giving 84. Under contrast 64, 128 stays fixed while 190 and 65, which are 62 and
  // 63 away from it, move to 252 and 2. Alpha passes through unchanged in every case.
  struct Case {
    const char* what;
    Stage stage;
    uint32_t in, out;
  } cases[] = {
      {"brightness 200 caps at 255, keeps 0 and alpha",
       [](const FrameView& v, uint8_t* o) { brightness_frame(v, 200, o); }, argb(77, 200, 0, 0),
       argb(77, 255, 0, 0)},
      {"brightness 200 doubles",
       [](const FrameView& v, uint8_t* o) { brightness_frame(v, 200, o); }, argb(0, 50, 127, 1),
       argb(0, 100, 254, 2)},
      {"brightness 33 truncates",
       [](const FrameView& v, uint8_t* o) { brightness_frame(v, 33, o); }, argb(9, 100, 3, 255),
       argb(9, 33, 0, 84)},
      {"negative brightness gives black, not wrapped bytes",
       [](const FrameView& v, uint8_t* o) { brightness_frame(v, -50, o); }, argb(200, 100, 3, 255),
       argb(200, 0, 0, 0)},
      {"contrast 64: 191 and above 255, 64 and below 0",
       [](const FrameView& v, uint8_t* o) { contrast_frame(v, 64, o); }, argb(5, 191, 64, 255),
       argb(5, 255, 0, 255)},
      {"contrast 64: 128 stays 128, 190 and 65 stretch",
       [](const FrameView& v, uint8_t* o) { contrast_frame(v, 64, o); }, argb(0, 128, 190, 65),
       argb(0, 128, 252, 2)},
      {"contrast 128: everything black or white",
       [](const FrameView& v, uint8_t* o) { contrast_frame(v, 128, o); }, argb(0, 126, 127, 0),
       argb(0, 0, 255, 0)},
      {"negative contrast flattens",
       [](const FrameView& v, uint8_t* o) { contrast_frame(v, -10, o); }, argb(0, 0, 255, 100),
       argb(0, 9, 245, 102)},
      {"gamma 2", [](const FrameView& v, uint8_t* o) { gamma_frame(v, 2.0f, o); },
       argb(40, 128, 255, 0), argb(40, 64, 255, 0)},
      {"gamma 0.5", [](const FrameView& v, uint8_t* o) { gamma_frame(v, 0.5f, o); },
       argb(0, 64, 1, 254), argb(0, 128, 16, 254)},
      {"gamma -1 saturates instead of overflowing",
       [](const FrameView& v, uint8_t* o) { gamma_frame(v, -1.0f, o); }, argb(0, 0, 255, 128),
       argb(0, 255, 255, 255)},
      {"black level 10: all three at or below",
       [](const FrameView& v, uint8_t* o) { black_level_frame(v, 10, o); }, argb(99, 10, 0, 10),
       argb(99, 0, 0, 0)},
      {"black level 10: one above keeps the pixel",
       [](const FrameView& v, uint8_t* o) { black_level_frame(v, 10, o); }, argb(99, 10, 11, 3),
       argb(99, 10, 11, 3)},
  };
  // The gamma cases match 255 × (v / 255) raised to the gamma, rounded: 128 at gamma 2 gives
  // 64.25, which is 64, and 1 at gamma 0.5 gives 15.97, which is 16.
  for (const Case& c : cases) {
    const Frame32 in(1, 1, {c.in});
    // The message calls run again only when the check fails, to print the value in hex.
    EXPECT_EQ(run(in, c.stage)[0], c.out) << c.what << std::hex << " got " << run(in, c.stage)[0];
  }
}

TEST(PictureStages, GammaCloseToOneChangesNothing) {
  // A gamma 0.00005 away from 1 counts as no gamma, while 0.001 away already needs the stage.
  EXPECT_FALSE(gamma_needed(1.00005f));
  EXPECT_FALSE(gamma_needed(0.99995f));
  EXPECT_FALSE(gamma_needed(1.0f));
  EXPECT_TRUE(gamma_needed(1.001f));
  EXPECT_TRUE(gamma_needed(0.5f));
}

TEST(PictureStages, StagesReadAnyDepthThroughThePixelReader) {
  // 24-bit blue, green, red; 16-bit 5-5-5; 8-bit through the palette.
  const uint8_t bgr[] = {10, 20, 200, 0};
  // 5-5-5 packs blue in bits 0 to 4, green in 5 to 9 and red in 10 to 14, stored low byte first.
  const uint8_t rgb555[] = {uint8_t((25 << 5) | 1), uint8_t((3 << 2) | (25 >> 3))};  // r3 g25 b1
  std::vector<uint8_t> palette(768, 0);
  palette[3 * 7] = 200, palette[3 * 7 + 1] = 20, palette[3 * 7 + 2] = 10;
  const uint8_t index[] = {7, 0, 0, 0};
  const FrameView views[] = {{bgr, 4, 24, nullptr, 1, 1},
                             {rgb555, 4, 16, nullptr, 1, 1},
                             {index, 4, 8, palette.data(), 1, 1}};
  // Under brightness 200, the 24-bit red of 200 caps at 255, green 20 becomes 40 and blue 10
  // becomes 20. The 5-bit values match being widened by a shift of 3: red 3 → 24 → 48, green 25 →
  // 200 → capped at 255, blue 1 → 8 → 16. Palette entry 7 holds red, green, blue in that order and
  // so gives the same result as the 24-bit pixel.
  const uint32_t expected[] = {argb(0, 255, 40, 20), argb(0, 48, 255, 16), argb(0, 255, 40, 20)};
  for (int i = 0; i < 3; ++i) {
    uint8_t out[4];
    brightness_frame(views[i], 200, out);
    EXPECT_EQ(pixels_of({out, out + 4})[0], expected[i]) << "depth " << views[i].bits;
  }
}

// A column of one-pixel rows, the grey value of each row given.
Frame32 column(std::vector<uint32_t> values) {
  // Every byte of the pixel, alpha included, takes the grey value, so all four components are
  // checked at once.
  for (auto& v : values) v = argb(v, v, v, v);
  return Frame32(1, int32_t(values.size()), values);
}

TEST(PictureStages, Deinterlace) {
  // Rows count from 0. Mode 1 keeps rows 0, 2, 4 and fills the others with the average of their
  // neighbours: (10 + 30) / 2 = 20 and (30 + 51) / 2 = 40. Mode 2 moves rows 1, 3, 5 up one row
  // and fills between them: 40, (40 + 80) / 2 = 60, 80. Both repeat the last field row where
  // nothing lies below it.
  struct Case {
    const char* what;
    int mode;
    std::vector<uint32_t> in, out;
  } cases[] = {
      {"first field, odd height", 1, {10, 100, 30, 100, 51}, {10, 20, 30, 40, 51}},
      {"first field, even height: last row repeats", 1, {10, 100, 30, 100}, {10, 20, 30, 30}},
      {"second field", 2, {0, 40, 0, 80, 0, 120}, {40, 60, 80, 100, 120, 120}},
      {"second field, odd height", 2, {0, 40, 0, 80, 7}, {40, 60, 80, 80, 80}},
      {"second field blended with the row above",
       10,
       {0, 40, 0, 80, 0, 120},
       {30, 45, 60, 75, 90, 90}},
      {"first field blended with the row below; the last has none",
       9,
       {8, 0, 16, 4, 20},
       {6, 9, 13, 16, 20}},
      {"averages truncate", 1, {0, 0, 3}, {0, 1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> expected;
    for (uint32_t v : c.out) expected.push_back(argb(v, v, v, v));
    const Frame32 in = column(c.in);
    std::vector<uint8_t> out(in.bytes.size());
    deinterlace_frame(in.view(), c.mode, out.data());
    EXPECT_EQ(pixels_of(out), expected) << c.what;
  }
}

TEST(PictureStages, MedianPerByteWithBordersCopied) {
  // Each byte's median comes from a different pixel: blue from a spike that
  // is removed, red from a majority, alpha untouched by neighbours' noise.
  const uint32_t o = argb(1, 50, 0, 0);
  const Frame32 in(4, 3,
                   {argb(9, 9, 9, 9), o, o, argb(0, 0, 0, 255),      //
                    o, argb(1, 50, 0, 255), argb(200, 51, 7, 0), o,  //
                    o, o, argb(1, 52, 0, 0), argb(3, 3, 3, 3)});
  // In the window of (1,1) the blues are one 255 among zeros, so the median blue is 0. The reds
  // around (2,1) are mostly 50, which replaces its own 51. The alpha of 200 at (2,1) falls to the
  // majority value of 1.
  const auto out = run(in, median_frame);
  const std::vector<uint32_t> expected = {
      argb(9, 9, 9, 9),
      o,
      o,
      argb(0, 0, 0, 255),  // first row copied
      o,
      argb(1, 50, 0, 0),
      argb(1, 50, 0, 0),
      o,  // spikes gone, edges copied
      o,
      o,
      argb(1, 52, 0, 0),
      argb(3, 3, 3, 3),  // last row copied
  };
  EXPECT_EQ(out, expected);
  // Too small for any inner pixel: a plain copy.
  const Frame32 thin(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // A frame 2 rows high has no row with a row both above and below it, so nothing is filtered.
  EXPECT_EQ(run(thin, median_frame), pixels_of(thin.bytes));
}

TEST(PictureStages, MedianMatchesASortOnRandomFrames) {
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<uint32_t> pixels(7 * 5);
    // Few distinct values make ties common.
    for (auto& p : pixels) p = round % 2 ? rng() : rng() & 0x03030303u;
    const Frame32 in(7, 5, pixels);
    const auto out = run(in, median_frame);
    for (int32_t y = 1; y < 4; ++y)
      for (int32_t x = 1; x < 6; ++x)
        for (int b = 0; b < 4; ++b) {
          std::vector<uint8_t> v;
          for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
              v.push_back(uint8_t(pixels[size_t((y + dy) * 7 + x + dx)] >> (8 * b)));
          std::sort(v.begin(), v.end());
          // After the nine values are sorted, index 4 holds the median.
          ASSERT_EQ(uint8_t(out[size_t(y * 7 + x)] >> (8 * b)), v[4]) << x << "," << y;
        }
  }
}

// A 10 x 4 picture whose inner rows are one colour with low bits 14 (red),
// 6 (green) and 8 (blue); the outer rows differ in blue by 6, which makes
// every inner neighbourhood nearly flat.
Frame32 dither_picture() {
  const uint32_t inner = argb(0, 0x6E, 0x66, 0x68);
  const uint32_t outer = argb(0, 0x6E, 0x66, 0x6E);
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 10; ++x) pixels.push_back(y == 0 || y == 3 ? outer : inner);
  return Frame32(10, 4, pixels);
}

std::vector<uint32_t> dither(const FrameView& view) {
  // The dither writes three packed bytes per pixel, blue first. The helper repacks them as
  // 0x00RRGGBB so they compare with argb values that have alpha 0.
  std::vector<uint8_t> out(size_t(view.width) * size_t(view.height) * 3);
  dither_frame(view, out.data());
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < out.size(); i += 3)
    pixels.push_back(uint32_t(out[i]) | uint32_t(out[i + 1]) << 8 | uint32_t(out[i + 2]) << 16);
  return pixels;
}

TEST(PictureStages, DitherFollowsTheThresholdTable) {
  const Frame32 in = dither_picture();
  // 0x6E has low bits 14, so it keeps 0x60 and rises to 0x70 where the threshold is below 14.
  // Along row 1 red meets 13, 7, 14, 5: 13 and 7 are below and rise, 14 does not, which starts
  // "1101".
  const auto out = dither(in.view());
  // The thresholds met along row 1 are 13 7 14 5 13 7 15 5 (the position
  // wraps after the seventh pixel), along row 2 1 11 3 9 2 11 3 9. A
  // component goes up by 16 where the threshold is below its low bits.
  const char* red[2] = {"11011101", "11111111"};
  const char* green[2] = {"00010001", "10101010"};
  const char* blue[2] = {"01010101", "10101010"};
  for (int32_t row = 1; row <= 2; ++row) {
    // The first and last columns lack a full neighbourhood and keep the input.
    EXPECT_EQ(out[size_t(row) * 10], argb(0, 0x6E, 0x66, 0x68)) << "first pixel copied";
    EXPECT_EQ(out[size_t(row) * 10 + 9], argb(0, 0x6E, 0x66, 0x68)) << "last pixel copied";
    for (int32_t x = 1; x <= 8; ++x) {
      const auto up = [&](const char* bits) { return bits[x - 1] == '1' ? 0x70u : 0x60u; };
      EXPECT_EQ(out[size_t(row) * 10 + size_t(x)],
                argb(0, up(red[row - 1]), up(green[row - 1]), up(blue[row - 1])))
          << "row " << row << " column " << x;
    }
  }
  for (int32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(out[size_t(x)], argb(0, 0x6E, 0x66, 0x6E)) << "first row copied";
    EXPECT_EQ(out[30 + size_t(x)], argb(0, 0x6E, 0x66, 0x6E)) << "last row copied";
  }
}

TEST(PictureStages, DitherLeavesDarkAndBusyAreasAndCapsAt255) {
  struct Case {
    const char* what;
    uint32_t inner, outer, result;
  } cases[] = {
      {"dark: no component reaches 32", argb(0, 30, 30, 30), argb(0, 30, 30, 24),
       argb(0, 30, 30, 30)},
      {"spread 4 is flat enough to leave", argb(0, 0x6E, 0x66, 0x68), argb(0, 0x6E, 0x66, 0x6C),
       argb(0, 0x6E, 0x66, 0x68)},
      {"spread 16 is detail", argb(0, 0x6E, 0x66, 0x68), argb(0, 0x6E, 0x66, 0x78),
       argb(0, 0x6E, 0x66, 0x68)},
      {"at most 255", argb(0, 0xFE, 0xFE, 0xFE), argb(0, 0xF8, 0xFE, 0xFE),
       argb(0, 0xFF, 0xFF, 0xFF)},
  };
  for (const Case& c : cases) {
    const Frame32 in(
        3, 3, {c.outer, c.outer, c.outer, c.outer, c.inner, c.outer, c.outer, c.outer, c.outer});
    EXPECT_EQ(dither(in.view())[4], c.result) << c.what;
  }
  // The dither reads 24-bit frames the same way, alpha never in the result.
  const Frame32 in = dither_picture();
  std::vector<uint8_t> bgr;
  // Drops every fourth byte (alpha), leaving packed blue, green, red at 30 bytes a row.
  for (size_t i = 0; i < in.bytes.size(); i += 4)
    bgr.insert(bgr.end(), &in.bytes[i], &in.bytes[i + 3]);
  EXPECT_EQ(dither(FrameView{bgr.data(), 30, 24, nullptr, 10, 4}), dither(in.view()));
}

}  // namespace
}  // namespace media
