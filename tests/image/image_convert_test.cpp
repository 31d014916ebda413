// Colour conversion: palette to RGB (with indices past the palette), and
// RGB to palette (argument checks, few colours, the median cut's halves,
// the nearest-colour mapping).
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "image_test_support.h"

namespace glint::test {
namespace {

// Here y counts display rows from the top, while storage runs bottom-up, so with height 3 a y of 0
// lands in stored row 2. Bytes are written in B, G, R order.
void set_bgr(ImageRecord& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = image.pixels + int64_t(image.header->height - 1 - y) * image.pitch + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// Palette entry i holds bytes (10 + i, 20 + i, 30 + i) in B, G, R order. Pixels where (x + y) % 6
// == 5 get index 200, past the 4 entries, and must come out black.
TEST(ConvertPalToRgb, LooksUpEveryIndexBlackPastThePalette) {
  Image source(5, 3, 8), destination(7, 2, 24);
  for (int i = 0; i < 4; ++i) {
    source->palette[4 * i] = uint8_t(10 + i);
    source->palette[4 * i + 1] = uint8_t(20 + i);
    source->palette[4 * i + 2] = uint8_t(30 + i);
  }
  source->palette_size = 4;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      source->pixels[(2 - y) * source->pitch + x] = uint8_t((x + y) % 6 == 5 ? 200 : (x + y) % 4);
  // The 0x77 fill shows which columns the conversion leaves alone.
  std::memset(destination->pixels, 0x77, size_t(destination->pitch) * 2);
  destination->left = 2;  // 5 columns wide, like the source
  ASSERT_EQ(convertpaltorgb(source.get(), destination.get()), 0);
  // The destination has only 2 rows, so it takes source rows 0 and 1. For example, x 6 and y 1
  // give sx 4, and (4 + 1) % 6 == 5, so that pixel is black; x 5 and y 0 give i 3, so red is 33.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) {
      uint8_t rgb[3];
      pixel_rgb(destination.record, x, y, rgb);
      if (x < 2) {
        EXPECT_EQ(rgb[0], 0x77);
        continue;
      }
      const int sx = x - 2;
      const bool past = (sx + y) % 6 == 5;
      const int i = (sx + y) % 4;
      EXPECT_EQ(rgb[0], past ? 0 : 30 + i) << x << "," << y;
      EXPECT_EQ(rgb[2], past ? 0 : 10 + i) << x << "," << y;
    }
}

TEST(ConvertPalToRgb, Refusals) {
  Image p8(2, 2, 8), p8b(2, 2, 8), rgb(2, 2, 24), mono(2, 2, 1);
  // Only an 8-bit source converting into a 24-bit destination is accepted.
  EXPECT_EQ(convertpaltorgb(rgb.get(), rgb.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(convertpaltorgb(p8.get(), p8b.get()), ORX_IMAGE_BAD_BITS);
  EXPECT_EQ(convertpaltorgb(mono.get(), rgb.get()), ORX_IMAGE_BAD_BITS);
  p8->palette_size = 0;
  // An empty palette and a null source are both refused with ORX_IMAGE_BAD_AREA.
  EXPECT_EQ(convertpaltorgb(p8.get(), rgb.get()), ORX_IMAGE_BAD_AREA);
  EXPECT_EQ(convertpaltorgb(nullptr, rgb.get()), ORX_IMAGE_BAD_AREA);
}

TEST(ConvertRgbToPal, PaletteSizeOutOfRangeTouchesNothing) {
  Image source(3, 3, 24), destination(3, 3, 8);
  std::memset(destination->pixels, 9, size_t(destination->pitch) * 3);
  const std::vector<uint8_t> palette(destination->palette, destination->palette + 1024);
  // Counts below 2 or above 256 return ORX_IMAGE_RANGE before the pixels, the 1024 palette bytes
  // or palette_size are touched.
  for (int n : {1, 257, 0, -4}) {
    EXPECT_EQ(convertrgbtopal(n, source.get(), destination.get()), ORX_IMAGE_RANGE);
    EXPECT_EQ(destination->pixels[0], 9);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), destination->palette));
    EXPECT_EQ(destination->palette_size, 256u);
  }
  // Exchanged arguments fail the depth check.
  EXPECT_EQ(convertrgbtopal(16, destination.get(), source.get()), ORX_IMAGE_BAD_BITS);
  destination->palette = nullptr;
  EXPECT_EQ(convertrgbtopal(16, source.get(), destination.get()), ORX_IMAGE_BAD_AREA);
}

TEST(ConvertRgbToPal, FewColoursFillTheRestWithEntryZero) {
  Image source(4, 3, 24), destination(4, 3, 8);
  const uint8_t colours[3][3] = {{255, 0, 0}, {0, 248, 0}, {16, 32, 200}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* c = colours[(x + y) % 3];
      set_bgr(source.record, x, y, c[0], c[1], c[2]);
    }
  // Three distinct colours with 16 entries asked for.
  ASSERT_EQ(convertrgbtopal(16, source.get(), destination.get()), 0);
  EXPECT_EQ(destination->palette_size, 16u);
  EXPECT_EQ(destination->flags & ORX_IMAGE_GREY, 0u);
  std::set<std::vector<int>> real;
  for (int i = 0; i < 3; ++i) {
    // Entries are B, G, R, so the set is built as R, G, B. It is compared as a set because the
    // entry order is not fixed.
    const uint8_t* e = destination->palette + 4 * i;
    real.insert({e[2], e[1], e[0]});
  }
  // 5-bit means widened: 31 -> 255, 0 -> 0, 2 -> 16, 4 -> 33, 25 -> 206.
  EXPECT_EQ(real, (std::set<std::vector<int>>{{255, 0, 0}, {0, 255, 0}, {16, 33, 206}}));
  for (int i = 3; i < 16; ++i)
    EXPECT_EQ(std::memcmp(destination->palette + 4 * i, destination->palette, 4), 0) << i;
  // Every pixel maps to its own colour's entry.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t rgb[3];
      pixel_rgb(destination.record, x, y, rgb);
      const uint8_t* c = colours[(x + y) % 3];
      // A tolerance of 14 covers the widening. The worst case is (16, 32, 200) becoming (16, 33,
      // 206), off by 1 + 6 = 7; green 248 becoming 255 is also 7.
      EXPECT_LE(std::abs(rgb[0] - c[0]) + std::abs(rgb[1] - c[1]) + std::abs(rgb[2] - c[2]), 14);
    }
}

// A box of two colours, the heavy one sorted last, still splits into two:
// both colours keep an entry of their own.
TEST(ConvertRgbToPal, EverySplitKeepsAColourInEachHalf) {
  Image source(40, 25, 24), destination(40, 25, 8);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 40; ++x) set_bgr(source.record, x, y, 0, 0, 0);
  // 248 is 31 in 5 bits and must widen to 255 in its own entry, even though 999 black pixels
  // outweigh it.
  set_bgr(source.record, 0, 0, 248, 0, 0);  // one red pixel, first in the red-descending order
  ASSERT_EQ(convertrgbtopal(2, source.get(), destination.get()), 0);
  uint8_t rgb[3];
  pixel_rgb(destination.record, 0, 0, rgb);
  EXPECT_EQ(rgb[0], 255);
  pixel_rgb(destination.record, 5, 5, rgb);
  EXPECT_EQ(rgb[0], 0);
}

// With many colours, each pixel gets an entry at the smallest distance.
TEST(ConvertRgbToPal, MappingFindsTheNearestEntry) {
  for (int n : {2, 7, 64, 256}) {
    SCOPED_TRACE(n);
    Image source(64, 48, 24), destination(64, 48, 8);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        set_bgr(source.record, x, y, uint8_t(x * 4), uint8_t(y * 5 + x), uint8_t((x * y) & 0xF8));
    ASSERT_EQ(convertrgbtopal(n, source.get(), destination.get()), 0);
    // The cached answer is per 5-5-5 colour, found for its first pixel.
    std::vector<int> first_of(32768, -1);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = source->pixels + (47 - y) * source->pitch + 3 * x;
        const int key = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3);
        const int chosen = pixel_index(destination.record, x, y);
        ASSERT_LT(chosen, n);
        // A later pixel with the same key must reuse the cached index, even if another entry is
        // nearer to its exact colour.
        if (first_of[key] >= 0) {
          EXPECT_EQ(chosen, first_of[key]);
          continue;
        }
        first_of[key] = chosen;
        auto distance = [&](int i) {
          const uint8_t* e = destination->palette + 4 * i;
          int d = 0;
          // Entry and pixel are both B, G, R, so the components line up.
          for (int k = 0; k < 3; ++k) d += (e[k] - p[k]) * (e[k] - p[k]);
          return d;
        };
        int best = distance(0);
        for (int i = 1; i < n; ++i) best = std::min(best, distance(i));
        EXPECT_EQ(distance(chosen), best) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace glint::test
