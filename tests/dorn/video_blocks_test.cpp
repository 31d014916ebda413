// Every block type on small planes, against expected pixels painted from
// the blocks the test wrote.
#include <gtest/gtest.h>

#include <array>

#include "dorn/video_fixture_decode.h"

using namespace dorn_test;
using dorn::FrameStatus;

namespace {

std::array<uint8_t, 64> counting(uint8_t from, uint8_t step) {
  std::array<uint8_t, 64> a{};
  for (int i = 0; i < 64; ++i) a[size_t(i)] = uint8_t(from + i * step);
  return a;
}

void paint(Image& im, uint32_t x0, uint32_t y0, const std::array<uint8_t, 64>& px,
           bool doubled = false) {
  int s = doubled ? 2 : 1;
  for (uint32_t y = 0; y < 8u * s; ++y)
    for (uint32_t x = 0; x < 8u * s; ++x) im.at(x0 + x, y0 + y) = px[(y / s) * 8 + x / s];
}

void copy_ref(Image& im, uint32_t x0, uint32_t y0, int dx, int dy) {
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) im.at(x0 + x, y0 + y) = ref_luma(x0 + x + dx, y0 + y + dy);
}

// Pixels of a pattern block: bit k of row r picks c1 for column k.
std::array<uint8_t, 64> pattern_pixels(uint8_t c0, uint8_t c1, const std::array<uint8_t, 8>& rows) {
  std::array<uint8_t, 64> px{};
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) px[size_t(r * 8 + k)] = (rows[size_t(r)] >> k) & 1 ? c1 : c0;
  return px;
}

TEST(DornVideoBlocks, AllSkipsReproduceTheReferenceAndLeaveTheMapClear) {
  FrameRun f(geometry(32, 24));
  std::vector<std::vector<Block>> rows(3, std::vector<Block>(4, skip()));
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(f.cur.luma()[y * 32 + x], ref_luma(x, y));
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      ASSERT_EQ(f.cur.u()[y * 16 + x], ref_chroma(x, y, 0));
      ASSERT_EQ(f.cur.v()[y * 16 + x], ref_chroma(x, y, 1));
    }
  for (uint8_t m : f.map) EXPECT_EQ(m, 0);
}

TEST(DornVideoBlocks, FillRawPatternAndMotion) {
  FrameRun f(geometry(32, 16));
  std::array<uint8_t, 8> prow = {0x00, 0xFF, 0x01, 0x80, 0x55, 0xAA, 0x0F, 0xF0};
  std::vector<std::vector<Block>> rows = {
      {fill(10), raw(counting(3, 5)), pattern(40, 200, prow), motion(-8, 2)},
      {motion(15, -8), motion(3, 0), motion(-15, 0), skip()},
  };
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);
  Image want = f.luma_from_ref();
  want.fill(0, 0, 8, 8, 10);
  paint(want, 8, 0, counting(3, 5));
  paint(want, 16, 0, pattern_pixels(40, 200, prow));
  copy_ref(want, 24, 0, -8, 2);
  copy_ref(want, 0, 8, 15, -8);
  copy_ref(want, 8, 8, 3, 0);
  copy_ref(want, 16, 8, -15, 0);
  EXPECT_EQ(want.differences(f.cur.luma()), "");
  // Two map bytes (16x16 areas): the right one holds only a skip in row 1,
  // but its row-0 blocks changed.
  EXPECT_EQ(f.map[0], 1);
  EXPECT_EQ(f.map[1], 1);
}

TEST(DornVideoBlocks, RunBlocksFollowTheirPattern) {
  FrameRun f(geometry(16, 8));
  // Runs that stop at position 63: the last position takes one more colour.
  std::vector<RunPiece> to_63 = {
      {true, 15, {1}}, {false, 3, {2, 3, 4, 5}}, {true, 15, {6}}, {true, 15, {7}}, {true, 10, {8}}};
  // Runs that end exactly at 64.
  std::vector<RunPiece> to_64 = {
      {true, 15, {9}}, {true, 15, {10}}, {true, 15, {11}}, {false, 15, {}}};
  for (int i = 0; i < 16; ++i) to_64[3].colours.push_back(uint8_t(100 + i));
  std::vector<std::vector<Block>> rows = {{run_block(7, to_63, 99), run_block(0, to_64)}};
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);

  // Pattern 7 snakes: row 0 left to right, row 1 right to left, ...
  auto snake = [](int i) {
    int r = i / 8, c = i % 8;
    return r * 8 + (r % 2 ? 7 - c : c);
  };
  std::array<uint8_t, 64> a{}, b{};
  for (int i = 0; i < 16; ++i) a[size_t(snake(i))] = 1;
  for (int i = 16; i < 20; ++i) a[size_t(snake(i))] = uint8_t(2 + i - 16);
  for (int i = 20; i < 36; ++i) a[size_t(snake(i))] = 6;
  for (int i = 36; i < 52; ++i) a[size_t(snake(i))] = 7;
  for (int i = 52; i < 63; ++i) a[size_t(snake(i))] = 8;
  a[size_t(snake(63))] = 99;
  // Pattern 0 runs down the columns, alternating direction.
  auto columns = [](int i) {
    int c = i / 8, r = i % 8;
    return (c % 2 ? 7 - r : r) * 8 + c;
  };
  for (int i = 0; i < 48; ++i) b[size_t(columns(i))] = uint8_t(9 + i / 16);
  for (int i = 48; i < 64; ++i) b[size_t(columns(i))] = uint8_t(100 + i - 48);
  Image want = f.luma_from_ref();
  paint(want, 0, 0, a);
  paint(want, 8, 0, b);
  EXPECT_EQ(want.differences(f.cur.luma()), "");
}

TEST(DornVideoBlocks, TransformBlocksWithOnlyADc) {
  // Quantiser 0 has 65536 at the DC: a flat ((D * 32) + 127) >> 8.
  FrameRun f(geometry(32, 8));
  std::vector<std::vector<Block>> rows = {
      {intra(1024, 0), intra(2047, 0), inter(0, 0, -64, 0), inter(-2, 0, 100, 0)}};
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);
  Image want = f.luma_from_ref();
  want.fill(0, 0, 8, 8, 128);
  want.fill(8, 0, 8, 8, uint8_t((2047 * 32 + 127) >> 8));  // 255
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      want.at(16 + x, y) = uint8_t(ref_luma(16 + x, y) - 8);   // (-2048 + 127) >> 8
      want.at(24 + x, y) = uint8_t(ref_luma(22 + x, y) + 12);  // (3200 + 127) >> 8
    }
  EXPECT_EQ(want.differences(f.cur.luma()), "");
}

TEST(DornVideoBlocks, IntraResultsKeepTheirLowEightBits) {
  // A DC whose flat value passes 255 wraps instead of clamping; so does an
  // inter sum.
  FrameRun f(geometry(16, 8));
  std::vector<std::vector<Block>> rows = {{intra(40, 15), inter(0, 0, 1000, 0)}};
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);
  // Quantiser 15 DC: 2883584; 40 * 2883584 >> 11 = 56320; (56320 + 127) >> 8 = 220.
  // Inter: 1000 * 32 = 32000; (32000 + 127) >> 8 = 125 added to the reference.
  Image want = f.luma_from_ref();
  want.fill(0, 0, 8, 8, 220);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 8; x < 16; ++x) want.at(x, y) = uint8_t(ref_luma(x, y) + 125);
  EXPECT_EQ(want.differences(f.cur.luma()), "");
  // 1100 at quantiser 0: 35200 -> 138; 2047 at quantiser 3 (DC 131072): 131008 -> 512 -> 0.
  FrameRun g(geometry(8, 8));
  ASSERT_EQ(g.decode(g.luma_frame({{intra(2047, 3)}})), FrameStatus::decoded);
  EXPECT_EQ(g.cur.luma()[0], 0);
  EXPECT_EQ(g.cur.luma()[7 * 16 + 7], 0);
}

TEST(DornVideoBlocks, ResidueBlocksAddToTheirPrediction) {
  FrameRun f(geometry(16, 8));
  std::array<int, 64> res{};
  res[0] = 5, res[1] = -3, res[7] = 255, res[20] = -128, res[63] = 1, res[44] = 77;
  std::vector<std::vector<Block>> rows = {{residue(2, 0, 127, res), residue(-8, 0, 127, {})}};
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);
  static const int kOrder[64] = {0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15,
                                 20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
                                 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
                                 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};
  Image want = f.luma_from_ref();
  copy_ref(want, 0, 0, 2, 0);
  for (int k = 0; k < 64; ++k) {
    uint32_t p = uint32_t(kOrder[k]);
    want.at(p % 8, p / 8) = uint8_t(want.at(p % 8, p / 8) + res[size_t(k)]);
  }
  copy_ref(want, 8, 0, -8, 0);
  EXPECT_EQ(want.differences(f.cur.luma()), "");
}

TEST(DornVideoBlocks, ScaledBlocksCoverTwoColumnsAndTwoRows) {
  FrameRun f(geometry(64, 32));
  std::array<uint8_t, 8> prow = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x81};
  std::vector<RunPiece> runs = {
      {true, 15, {50}}, {true, 15, {51}}, {true, 15, {52}}, {true, 15, {53}}};
  std::vector<std::vector<Block>> rows = {
      {scaled(fill(33)), scaled(pattern(1, 2, prow)), scaled(raw(counting(0, 3))),
       scaled(run_block(5, runs))},
      {scaled_below(), scaled_below(), scaled_below(), scaled_below()},
      {scaled(intra(1024, 0)), scaled(typed(0)), skip(), typed(10), scaled(typed(11))},
      {scaled_below(), skip(), skip(), skip(), typed(11), typed(10), fill(7)},
  };
  ASSERT_EQ(f.decode(f.luma_frame(rows)), FrameStatus::decoded);
  Image want = f.luma_before();
  want.fill(0, 0, 16, 16, 33);
  paint(want, 16, 0, pattern_pixels(1, 2, prow), true);
  paint(want, 32, 0, counting(0, 3), true);
  // Pattern 5: the left half column by column in rows of four, then the right.
  std::array<uint8_t, 64> r5{};
  for (int i = 0; i < 64; ++i) {
    int half = i / 32, j = i % 32;
    r5[size_t((j / 4) * 8 + half * 4 + j % 4)] = uint8_t(50 + i / 16);
  }
  paint(want, 48, 0, r5, true);
  want.fill(0, 16, 16, 16, 128);
  // Sub-block kind 0 and types 10 and 11 write nothing; skips copy.
  for (uint32_t y = 16; y < 32; ++y)
    for (uint32_t x = 16; x < 64; ++x) {
      bool skipped = (y < 24 && x >= 32 && x < 40) || (y >= 24 && x >= 16 && x < 40);
      if (skipped) want.at(x, y) = ref_luma(x, y);
    }
  want.fill(56, 24, 8, 8, 7);
  EXPECT_EQ(want.differences(f.cur.luma()), "");
  // Map (4 x 2 bytes): scaled blocks mark both their columns whatever their
  // kind; area 2 of the lower row holds only skips, a 10 and an 11.
  std::vector<uint8_t> map = {1, 1, 1, 1, 1, 1, 0, 1};
  EXPECT_EQ(f.map, map);
}

}  // namespace
