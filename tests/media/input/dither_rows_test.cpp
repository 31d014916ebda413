// The row-at-a-time dither against the rule applied pixel by pixel to each
// pixel's nine neighbours, on every depth, odd sizes and bottom-up frames,
// on one thread and split in two bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "media/input/dither_rows.h"
#include "media/input/picture_chain.h"
#include "util/worker.h"

namespace media {
namespace {

constexpr uint8_t kThresholds[64] = {
    0, 11, 3, 14, 1, 12, 3, 15, 8, 4, 11, 7, 8,  5, 11, 7, 2,  13, 1, 12, 2,  14,
    2, 13, 9, 6,  8, 5,  10, 6, 9, 5, 0, 12, 3, 15, 0, 12, 3,  14, 8, 4,  11, 7,
    8, 4,  11, 7, 2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9, 5, 10, 6,  9,  5};

// The rule, one pixel at a time.
std::vector<uint8_t> dither_by_pixel(const FrameView& in) {
  const int32_t w = in.width, h = in.height;
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
  int p = 56;
  for (int32_t y = 0; y < h; ++y) {
    const bool edge_row = y == 0 || y == h - 1;
    if (!edge_row) p = (p & ~7) | ((p + 7) & 7);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t centre = read_pixel(in, x, y);
      uint32_t result = centre;
      if (!edge_row && x != 0 && x != w - 1) {
        p = p < 8 ? p + 56 : p - 8;
        int high[3] = {0, 0, 0}, low[3] = {255, 255, 255};
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            for (int k = 0; k < 3; ++k) {
              const int c = int((read_pixel(in, x + dx, y + dy) >> (8 * k)) & 255);
              high[k] = std::max(high[k], c), low[k] = std::min(low[k], c);
            }
        const int spread = high[0] - low[0] + high[1] - low[1] + high[2] - low[2];
        const bool bright = high[0] >= 32 || high[1] >= 32 || high[2] >= 32;
        if (bright && spread > 4 && spread < 16) {
          result = 0;
          for (int k = 0; k < 3; ++k) {
            const int c = int((centre >> (8 * k)) & 255);
            result |= uint32_t(std::min(255, (c & 0xF0) + (kThresholds[p] < (c & 15) ? 16 : 0)))
                      << (8 * k);
          }
        }
      }
      uint8_t* to = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
      to[0] = uint8_t(result), to[1] = uint8_t(result >> 8), to[2] = uint8_t(result >> 16);
    }
  }
  return out;
}

// Mostly near-flat patches (small noise on a base colour, where the dither
// acts), some busy and some dark ones, for any depth.
std::vector<uint8_t> make_bytes(std::mt19937& rng, int bits, int32_t w, int32_t h,
                                size_t& stride) {
  stride = (size_t(w) * size_t(bits) + 7) / 8 + 3;  // rows with padding
  std::vector<uint8_t> bytes(stride * size_t(h));
  // One base value per 8 x 8 bytes, some of them dark.
  std::vector<uint8_t> bases(64);
  for (uint8_t& b : bases) b = uint8_t(rng() % 5 == 0 ? rng() % 24 : rng());
  for (int32_t y = 0; y < h; ++y)
    for (size_t i = 0; i < stride; ++i) {
      const uint8_t base = bases[(size_t(y) / 8 * 8 + i / 8) % 64];
      const unsigned noise = rng() % 300 == 0 ? rng() : rng() % 3;
      bytes[size_t(y) * stride + i] = uint8_t(base + noise);
    }
  return bytes;
}

TEST(DitherRows, SameAsThePixelRuleOnEveryDepthShapeAndThreadCount) {
  std::mt19937 rng(7);
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < 768; ++i) palette[i] = uint8_t(100 + (i / 3) % 8 + rng() % 3);
  const int depths[] = {1, 4, 8, 16, 24, 32};
  const int32_t shapes[][2] = {{1, 1}, {2, 2}, {1, 5}, {5, 1}, {3, 3}, {2, 7}, {37, 23}, {64, 9},
                               // large enough for two bands; odd and even heights
                               {260, 131}, {183, 180}};
  util::Worker helper;
  for (int bits : depths)
    for (const auto& shape : shapes)
      for (bool bottom_up : {false, true}) {
        const int32_t w = shape[0], h = shape[1];
        size_t stride = 0;
        const std::vector<uint8_t> bytes = make_bytes(rng, bits, w, h, stride);
        FrameView view;
        view.bits = bits;
        view.width = w, view.height = h;
        view.palette = palette.data();
        view.stride = bottom_up ? -ptrdiff_t(stride) : ptrdiff_t(stride);
        view.first = bottom_up ? bytes.data() + (size_t(h) - 1) * stride : bytes.data();
        const std::vector<uint8_t> expected = dither_by_pixel(view);
        // 1 and 2 threads, and the second band on the chain's helper (3).
        for (unsigned threads : {1u, 2u, 3u}) {
          std::vector<uint8_t> out(size_t(w) * size_t(h) * 3, 0xAB);
          if (threads == 3) {
            ASSERT_TRUE(util::worker_start(helper));
            dither_frame_on(view, out.data(), &helper);
          } else {
            dither_frame_threads(view, out.data(), threads);
          }
          ASSERT_EQ(out, expected) << bits << "-bit " << w << "x" << h
                                   << (bottom_up ? " bottom-up" : "") << ", " << threads
                                   << " thread(s)";
        }
      }
}

TEST(DitherRows, TheRandomFramesReachTheDitherItself) {
  // Guards the test above: its frames must make the dither change pixels.
  std::mt19937 rng(7);
  size_t stride = 0;
  const std::vector<uint8_t> bytes = make_bytes(rng, 24, 64, 32, stride);
  FrameView view;
  view.bits = 24, view.width = 64, view.height = 32;
  view.stride = ptrdiff_t(stride), view.first = bytes.data();
  const std::vector<uint8_t> out = dither_by_pixel(view);
  size_t changed = 0;
  for (int32_t y = 0; y < 32; ++y)
    changed += !std::equal(out.begin() + y * 64 * 3, out.begin() + (y + 1) * 64 * 3,
                           bytes.begin() + ptrdiff_t(size_t(y) * stride));
  EXPECT_GT(changed, 8u);
}

}  // namespace
}  // namespace media
