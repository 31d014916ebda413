/*
 * Checks how plan_resampling splits scaling and blur into resampler passes, and how
 * run_picture_chain carries a frame view through its stages. With no stage, the result is only a
 * pointer into the input moved to the first shown pixel, keeping stride, depth and palette. With
 * stages, the result is a 32-bit frame in one of the chain's two buffers, and successive stages
 * alternate between them. Resamplers are kept in the chain across calls and dropped when a later
 * call needs none, and the dither stage returns only the shown part as 24-bit.
 */
#include "media/input/picture_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace media {
namespace {

// Dither mode 2 keeps the dither stage out (see the dither cases) and the whole frame is shown, so
// each test starts from settings that add no stage beyond what it sets.
PictureSettings settings_for(int32_t w, int32_t h) {
  PictureSettings s;
  s.dither_mode = 2;
  s.scaled_width = w;
  s.scaled_height = h;
  s.columns_shown = w;
  s.rows_shown = h;
  return s;
}

TEST(PictureChain, BlurRules) {
  // The case texts give the blur as percentages. The low half is horizontal: 0x1000 is 16, 0x3200
  // is 50 and 0x3300 is 51. The high half is vertical: 0x1900 is 25. A blur above the size change
  // resamples down to a middle size and back up, so 320 × 49 / 100 = 156.8 is truncated to 156,
  // and 25 percent on 100 rows leaves 75.
  struct Case {
    const char* what;
    int32_t sw, sh, w, h, blur;
    int deinterlace;
    ResamplePlan plan;
  } cases[] = {
      // clang-format off
      {"16 percent is less than halving: dropped", 640, 480, 320, 480, 0x1000, 0, {0, 0, 320, 480, true, false}},
      {"halving alone: one resampler",             640, 480, 320, 240, 0, 0,      {0, 0, 320, 240, true, false}},
      {"a blur exactly the change is dropped",     640, 480, 320, 480, 0x3200, 0, {0, 0, 320, 480, true, false}},
      {"a blur above the change: down and up",     640, 480, 320, 480, 0x3300, 0, {0x3300, 0, 156, 480, true, true}},
      {"vertical blur on an unscaled picture",     100, 100, 100, 100, 0x19000000, 0, {0, 0x1900, 100, 75, true, true}},
      {"blend only: at least 50 percent",          100, 100, 100, 100, 0, 8,      {0, 0x3200, 100, 50, true, true}},
      {"blend only: a larger blur stays",          100, 100, 100, 100, 0x40000000, 8, {0, 0x4000, 100, 36, true, true}},
      {"blend only, halved: raised, then dropped", 100, 100, 100, 50, 0, 8,       {0, 0, 100, 50, true, false}},
      {"deinterlacing with blend is not blend only", 100, 100, 100, 100, 0, 9,    {0, 0, 100, 100, false, false}},
      {"100 percent and more keeps one pixel",     10, 10, 20, 10, 0xFFFF, 0,     {0xFFFF, 0, 1, 10, true, true}},
      // clang-format on
  };
  for (const Case& c : cases) {
    PictureSettings s = settings_for(c.w, c.h);
    s.blur = c.blur;
    s.deinterlace_mode = c.deinterlace;
    // The plan uses only the first pass when the blur is dropped and both passes when a middle
    // size is needed. Deinterlacing with blend and no scaling needs neither.
    const ResamplePlan p = plan_resampling(c.sw, c.sh, s);
    EXPECT_EQ(p.blur_horizontal, c.plan.blur_horizontal) << c.what;
    EXPECT_EQ(p.blur_vertical, c.plan.blur_vertical) << c.what;
    EXPECT_EQ(p.middle_width, c.plan.middle_width) << c.what;
    EXPECT_EQ(p.middle_height, c.plan.middle_height) << c.what;
    EXPECT_EQ(p.first, c.plan.first) << c.what;
    EXPECT_EQ(p.second, c.plan.second) << c.what;
  }
}

// A 24-bit frame with bytes counting up, rows padded to 4 bytes.
struct Frame24 {
  std::vector<uint8_t> bytes;
  FrameView view;
  Frame24(int32_t w, int32_t h) {
    // Rows are rounded up to a multiple of 4 bytes: 8 pixels take 24 bytes, while 6 pixels take
    // 18, rounded to 20.
    const ptrdiff_t stride = (ptrdiff_t(w) * 3 + 3) & ~3;
    bytes.resize(size_t(stride) * size_t(h));
    // iota fills the bytes counting up from 1 and wraps past 255, so neighbouring pixels differ.
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    view = FrameView{bytes.data(), stride, 24, nullptr, w, h};
  }
};

TEST(PictureChain, WithoutStagesTheFrameIsOnlyMovedToItsFirstShownPixel) {
  Frame24 f(8, 6);
  std::vector<uint8_t> palette(768, 3);
  PictureChain chain;
  PictureSettings s = settings_for(8, 6);
  s.first_column = 3, s.first_row = 2, s.columns_shown = 4, s.rows_shown = 3;
  const FrameView r = run_picture_chain(chain, f.view, s);
  // Row 2 and column 3 at three bytes a pixel is 2 strides plus 9 bytes.
  EXPECT_EQ(r.first, f.view.first + 2 * f.view.stride + 9);
  EXPECT_EQ(r.stride, f.view.stride);
  EXPECT_EQ(r.bits, 24);
  // current -1 and an empty first buffer show that no stage ran and nothing was allocated.
  EXPECT_EQ(chain.current, -1);
  EXPECT_TRUE(chain.buffers[0].empty());

  // Bottom-up 8-bit frames keep their stride and palette.
  std::vector<uint8_t> rows(8 * 6);
  // The top row is the last one in memory, at byte 40, and stride -8 walks upward, so row 2,
  // column 3 is at 40 - 16 + 3.
  const FrameView up{rows.data() + 40, -8, 8, palette.data(), 8, 6};
  const FrameView r8 = run_picture_chain(chain, up, s);
  EXPECT_EQ(r8.first, rows.data() + 40 - 16 + 3);
  EXPECT_EQ(r8.stride, -8);
  EXPECT_EQ(r8.palette, palette.data());
}

TEST(PictureChain, AnOddFirstColumnOfA4BitFrameIsUnpacked) {
  // Each byte holds two pixels, low nibble first, so 0x21 is pixels 1 and 2 and a row of four
  // takes two bytes.
  std::vector<uint8_t> nibbles = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F};  // 4 x 4
  std::vector<uint8_t> palette(768, 0);
  PictureChain chain;
  PictureSettings s = settings_for(4, 4);
  s.first_column = 1, s.first_row = 2, s.columns_shown = 3, s.rows_shown = 2;
  // Column 1 starts in the middle of a byte, so the chain unpacks the shown part to one byte per
  // pixel with the same palette.
  const FrameView r = run_picture_chain(chain, {nibbles.data(), 2, 4, palette.data(), 4, 4}, s);
  ASSERT_EQ(r.bits, 8);
  EXPECT_EQ(r.palette, palette.data());
  EXPECT_EQ(r.stride, 4);
  EXPECT_EQ(r.first[0], 0xA);  // row 2: pixels 9, A, B, C
  EXPECT_EQ(r.first[2], 0xC);
  EXPECT_EQ(r.first[4], 0xE);  // row 3: pixels D, E, F, 0
  // An even column needs no copy.
  s.first_column = 2;
  // Column 2 of row 2 starts a byte: 2 × 2 + 2 / 2 = byte 5, returned without a copy.
  EXPECT_EQ(run_picture_chain(chain, {nibbles.data(), 2, 4, palette.data(), 4, 4}, s).first,
            nibbles.data() + 5);
}

uint32_t pixel32(const FrameView& v, int32_t x, int32_t y) { return read_pixel(v, x, y); }

TEST(PictureChain, StagesAlternateBuffersAndLeaveA32BitFrame) {
  Frame24 f(6, 5);
  PictureChain chain;
  PictureSettings s = settings_for(6, 5);
  s.first_column = 1, s.first_row = 1, s.columns_shown = 4, s.rows_shown = 3;
  s.brightness = 50;
  FrameView r = run_picture_chain(chain, f.view, s);
  EXPECT_EQ(chain.current, 0);
  // The buffer holds the whole 6x5 frame at 4 bytes per pixel (stride 24), plus 4 more bytes.
  EXPECT_EQ(chain.buffers[0].size(), 6u * 5 * 4 + 4);
  EXPECT_EQ(r.bits, 32);
  EXPECT_EQ(r.stride, 24);
  // The returned view points at row 1, column 1 inside the converted frame.
  EXPECT_EQ(r.first, chain.buffers[0].data() + 24 + 4);
  // Brightness 50 halves each component. Shifting the packed value right by one carries bits
  // across component boundaries, so the mask clears those bits and the alpha byte.
  EXPECT_EQ(pixel32(r, 0, 0), read_pixel(f.view, 1, 1) / 2 & 0x7F7F7F);

  // Two stages: the second writes the other buffer.
  s.contrast = 1;
  r = run_picture_chain(chain, f.view, s);
  EXPECT_EQ(chain.current, 1);
  EXPECT_EQ(r.first, chain.buffers[1].data() + 24 + 4);

  // Scaling: the resampler is kept; when no longer needed it is freed.
  s = settings_for(3, 5);
  r = run_picture_chain(chain, f.view, s);
  // Halving the width uses only the first resampler, and its row stride is 3 × 4 bytes.
  ASSERT_TRUE(chain.first_resampler);
  EXPECT_FALSE(chain.second_resampler);
  EXPECT_EQ(r.stride, 12);
  EXPECT_EQ(r.width, 3);
  // Back at full size no resampler is needed, so the kept one is released.
  s = settings_for(6, 5);
  run_picture_chain(chain, f.view, s);
  EXPECT_FALSE(chain.first_resampler);
}

TEST(PictureChain, ScaledBlurredAndDeinterlacedFramesStayInTheirBuffers) {
  // Every combination of sizes and stages, checked for bounds by the
  // sanitizers and for the result's shape.
  Frame24 f(17, 11);
  PictureChain chain;
  // Target sizes include 1x1 and a 2-row height, smaller than the 17x11 source, as well as larger
  // ones.
  for (auto [w, h] : {std::pair{17, 11}, {8, 5}, {40, 23}, {1, 1}, {17, 2}})
    for (int32_t blur : {0, 0x2000, 0x40004000})
      for (int mode : {0, 1, 2, 8, 9, 10}) {
        PictureSettings s = settings_for(w, h);
        s.blur = blur;
        s.deinterlace_mode = mode;
        s.median = 1;
        // The shown part always starts a third of the way across and half way down, and the result
        // must be exactly that part.
        s.first_column = w / 3, s.first_row = h / 2;
        s.columns_shown = w - w / 3, s.rows_shown = h - h / 2;
        const FrameView r = run_picture_chain(chain, f.view, s);
        EXPECT_EQ(r.bits, 32);
        EXPECT_EQ(r.width, w - w / 3);
        EXPECT_EQ(r.height, h - h / 2);
      }
}

TEST(PictureChain, DitherWritesTheShownPartAs24Bit) {
  Frame24 f(9, 7);
  PictureChain chain;
  PictureSettings s = settings_for(9, 7);
  s.first_column = 2, s.first_row = 1, s.columns_shown = 5, s.rows_shown = 4;
  // Mode 1 always dithers. Mode 0 dithers only for 8-bit output with at least 10 frames, and 9
  // frames are not enough. Mode 2 does not dither at any frame count.
  struct Case {
    int mode;
    bool output_8bit;
    uint32_t frames;
    bool dithers;
  } cases[] = {{1, false, 1, true},
               {0, true, 10, true},
               {0, true, 9, false},
               {0, false, 99, false},
               {2, true, 99, false}};
  for (const Case& c : cases) {
    s.dither_mode = c.mode;
    s.output_8bit = c.output_8bit;
    s.frame_count = c.frames;
    const FrameView r = run_picture_chain(chain, f.view, s);
    // A dithered result is 24-bit, with the five shown columns packed at 3 bytes each, giving
    // stride 15.
    EXPECT_EQ(r.bits == 24 && r.stride == 15, c.dithers) << c.mode << " " << c.frames;
    if (c.dithers) {
      EXPECT_EQ(r.width, 5);
      EXPECT_EQ(r.height, 4);
      // The counting bytes are far from flat: copied unchanged.
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
          EXPECT_EQ(read_pixel(r, x, y), read_pixel(f.view, x + 2, y + 1));
    }
  }
  // An 8-bit palette frame is dithered only when asked for.
  std::vector<uint8_t> palette(768, 50), indices(9 * 7, 0);
  s.dither_mode = 0;
  s.output_8bit = true;
  // Under mode 0 the 8-bit palette frame passes through still 8-bit.
  EXPECT_EQ(run_picture_chain(chain, {indices.data(), 9, 8, palette.data(), 9, 7}, s).bits, 8);
}

}  // namespace
}  // namespace media
