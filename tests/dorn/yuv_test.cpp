// YUV conversion: the fixed points of the studio range, every colour
// against a direct double-precision formula, alpha, unaligned destinations,
// the doubling modes and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dorn/yuv/yuv_blit.h"
#include "dorn/yuv/yuv_tables.h"
#include "orxutil/dorn.h"

namespace glint::test {
namespace {

// Holds a picture's four planes. U and V have half the width and height, rounded up, so odd sizes
// still get a chroma sample for their last column and row. By default Y is 16 with neutral chroma,
// which converts to black, and alpha is 0.
struct Planes {
  uint32_t width, height;
  std::vector<uint8_t> y, u, v, a;
  Planes(uint32_t w, uint32_t h, uint8_t yv = 16, uint8_t uv = 128, uint8_t vv = 128)
      : width(w),
        height(h),
        y(size_t(w) * h, yv),
        u(size_t((w + 1) / 2) * ((h + 1) / 2), uv),
        v(u.size(), vv),
        a(y.size(), 0) {}
  // The two trailing values are the luma row length (width) and the chroma row length ((width + 1)
  // / 2), matching how the vectors are laid out above.
  YUVPlanes view() const {
    return {y.data(), u.data(), v.data(), int32_t(width), int32_t((width + 1) / 2)};
  }
};

// Field order is the byte order the blitters write. The defaulted == lets EXPECT_EQ compare whole
// pixels.
struct Bgra {
  uint8_t b, g, r, a;
  bool operator==(const Bgra&) const = default;
};

Bgra pixel_at(const std::vector<uint8_t>& out, size_t index) {
  return {out[4 * index], out[4 * index + 1], out[4 * index + 2], out[4 * index + 3]};
}

// The planes are uniform, so every pixel of the 2 x 2 result is the same and the first one stands
// for all. The destination row is 8 bytes, two 4-byte pixels.
Bgra convert_one(uint8_t y, uint8_t u, uint8_t v) {
  Planes p(2, 2, y, u, v);
  std::vector<uint8_t> out(16);
  const YUVPlanes view = p.view();
  YUV_blit_32bpp(out.data(), 0, 0, 8, &view, 0, 0, 2, 2, 2, 2, 0);
  return pixel_at(out, 0);
}

// The plain 32bpp form writes 0 into the fourth byte.
TEST(Yuv, StudioRangeEndsAreBlackAndWhite) {
  EXPECT_EQ(convert_one(16, 128, 128), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(convert_one(235, 128, 128), (Bgra{255, 255, 255, 0}));
  EXPECT_EQ(convert_one(255, 128, 128), convert_one(235, 128, 128));
  EXPECT_EQ(convert_one(0, 128, 128), convert_one(16, 128, 128));
  // Y 255 gives the same result as 235 even with strong chroma, so the clamp to 235 happens before
  // the luminance factor is applied.
  EXPECT_EQ(convert_one(255, 90, 200), convert_one(235, 90, 200)) << "Y clamped before scaling";
}

double clamp_byte(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// U and V are stepped by 3 (0, 3, ..., 255: 86 values each). Only row 0 is blitted, with all 256 Y
// values on it.
TEST(Yuv, EveryColourWithinOneOfTheDirectFormula) {
  // One row of every Y value per (U, V) pair.
  Planes p(256, 2);
  for (uint32_t i = 0; i < 256; ++i) p.y[i] = p.y[256 + i] = uint8_t(i);
  std::vector<uint8_t> out(4 * 256 * 2);
  int worst = 0;
  for (int u = 0; u < 256; u += 3) {
    for (int v = 0; v < 256; v += 3) {
      std::fill(p.u.begin(), p.u.end(), uint8_t(u));
      std::fill(p.v.begin(), p.v.end(), uint8_t(v));
      const YUVPlanes view = p.view();
      YUV_blit_32bpp(out.data(), 0, 0, 1024, &view, 0, 0, 256, 1, 256, 2, 0);
      for (int y = 0; y < 256; ++y) {
        // The reference formula uses studio-range coefficients. Each channel is clamped to 0..255
        // as a real number.
        const double yc = 1.164 * (std::clamp(y, 16, 235) - 16);
        const double r = clamp_byte(yc + 1.596 * (v - 128));
        const double g = clamp_byte(yc - 0.813 * (v - 128) - 0.392 * (u - 128));
        const double b = clamp_byte(yc + 2.017 * (u - 128));
        const Bgra got = pixel_at(out, size_t(y));
        // The error is rounded up, so any channel off by more than 1.0 counts as 2 and fails.
        const int error = int(
            std::ceil(std::max({std::abs(got.r - r), std::abs(got.g - g), std::abs(got.b - b)})));
        worst = std::max(worst, error);
        ASSERT_LE(error, 1) << "Y " << y << " U " << u << " V " << v;
      }
    }
  }
  EXPECT_LE(worst, 1);
}

// The fixed factors over 32768 give 1.164, 1.596, 0.392, 0.813 and 2.017. Dividing by 128 instead
// of 32768 leaves each term scaled by 256. Within 0.5 means each entry is the exact product
// rounded to the nearest integer, for example y[235] near 219 * 38154 / 128 ≈ 65279. The gu and gv
// entries are negative, which is why they are added here.
TEST(Yuv, TablesAreRoundedTermsOfTheFixedFactors) {
  const auto& t = dorn::yuv::tables();
  for (int i = 0; i < 256; ++i) {
    const double c = std::clamp(i, 16, 235) - 16;
    EXPECT_LE(std::abs(t.y[i] - c * 38154 / 128.0), 0.5) << i;
    EXPECT_LE(std::abs(t.rv[i] - (i - 128) * 52299 / 128.0), 0.5) << i;
    EXPECT_LE(std::abs(t.gu[i] + (i - 128) * 12837 / 128.0), 0.5) << i;
    EXPECT_LE(std::abs(t.gv[i] + (i - 128) * 26639 / 128.0), 0.5) << i;
    EXPECT_LE(std::abs(t.bu[i] - (i - 128) * 66101 / 128.0), 0.5) << i;
    // The row loop computes the luminance term instead of looking it up.
    EXPECT_EQ(t.y[i], dorn::yuv::luma_term(i));
  }
}

// The picture is 4 x 2 white with alphas 1, 11, ..., 71. The alpha plane is passed with a row
// length of 4, and each value must reach its own pixel unchanged.
TEST(Yuv, AlphaGoesIntoTheFourthByte) {
  Planes p(4, 2, 235);
  for (size_t i = 0; i < p.a.size(); ++i) p.a[i] = uint8_t(10 * i + 1);
  std::vector<uint8_t> out(4 * 8);
  const YUVPlanes view = p.view();
  YUV_blit_32abpp(out.data(), 0, 0, 16, &view, 0, 0, 4, 2, 4, 2, p.a.data(), 4, 0);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(pixel_at(out, i), (Bgra{255, 255, 255, p.a[i]})) << i;
}

// The picture is 3 x 2 white, so it is 12 bytes per row, placed at byte 24 (row 1, pixel 1) and
// byte 44 of a 20-byte pitch. In offsets from the buffer start, bytes 24 to 35 and 44 to 55 are
// written; everything else, including the misaligned lead bytes, keeps 0xEE. Checking i >=
// misalign first keeps the unsigned subtraction from being used when it wraps.
TEST(Yuv, UnalignedDestinationsGetEveryPixelWhereAsked) {
  Planes p(3, 2, 235);
  for (size_t misalign = 0; misalign < 4; ++misalign) {
    std::vector<uint8_t> out(64, 0xEE);
    const YUVPlanes view = p.view();
    // Pixel (1, 1) of a buffer of pitch 20 starting `misalign` bytes in.
    YUV_blit_32bpp(out.data() + misalign, 1, 1, 20, &view, 0, 0, 3, 2, 3, 2, 0);
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t at = i - misalign;
      const bool written = i >= misalign && at >= 24 && at < 60 && (at - 4) % 20 < 12;
      EXPECT_EQ(out[i], written ? ((at % 4) == 3 ? 0 : 255) : 0xEE) << misalign << " " << i;
    }
  }
}

// A 4 x 2 picture of distinct greys, blitted with each doubling mode into a
// 10 x 6 buffer at (1, 1): where each source pixel lands.
TEST(Yuv, DoublingModesPlaceEverySourcePixel) {
  // The greys run 30, 50, ..., 170. The mode goes in the top four bits of the last argument. Modes
  // 1 and 2 double rows, mode 3 doubles columns, 4 and 5 double both, 0 and 7 copy 1:1, and mode 6
  // doubles rows but leaves every second output row untouched.
  Planes p(4, 2);
  for (size_t i = 0; i < 8; ++i) p.y[i] = uint8_t(30 + 20 * i);
  auto grey = [&](size_t i) { return convert_one(p.y[i], 128, 128); };
  const Bgra untouched{0xEE, 0xEE, 0xEE, 0xEE};
  struct Case {
    uint32_t mode, fx, fy;
    bool gaps;
  } cases[] = {{0, 1, 1, false}, {1, 1, 2, false}, {2, 1, 2, false}, {3, 2, 1, false},
               {4, 2, 2, false}, {5, 2, 2, false}, {6, 1, 2, true},  {7, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<uint8_t> out(4 * 10 * 6, 0xEE);
    const YUVPlanes view = p.view();
    YUV_blit_32bpp(out.data(), 1, 1, 40, &view, 0, 0, 4, 2, 4, 2, c.mode << 28);
    for (uint32_t oy = 0; oy < 6; ++oy) {
      for (uint32_t ox = 0; ox < 10; ++ox) {
        Bgra expected = untouched;
        const int64_t dx = int64_t(ox) - 1, dy = int64_t(oy) - 1;
        // Output (ox, oy) takes source pixel ((ox - 1) / fx, (oy - 1) / fy). With gaps, odd rows
        // counted from the destination start stay 0xEE.
        if (dx >= 0 && dy >= 0 && dx < 4 * c.fx && dy < 2 * c.fy && !(c.gaps && dy % 2))
          expected = grey(size_t(dy / c.fy) * 4 + size_t(dx / c.fx));
        EXPECT_EQ(pixel_at(out, oy * 10 + ox), expected) << ox << "," << oy;
      }
    }
  }
}

// The requested size is cut back to the 4 x 4 planes. For example, start (2, 1) with size 10 x 10
// leaves 2 x 3. A start on the right or bottom edge, or a zero width, draws nothing.
TEST(Yuv, RectanglesAreClippedToThePlanes) {
  Planes p(4, 4);
  for (size_t i = 0; i < 16; ++i) p.y[i] = uint8_t(20 + 12 * i);
  auto grey = [&](size_t i) { return convert_one(p.y[i], 128, 128); };
  struct Case {
    uint32_t sx, sy, w, h;
    uint32_t shown_w, shown_h;  // what remains
  } cases[] = {
      {0, 0, 4, 4, 4, 4}, {2, 1, 10, 10, 2, 3}, {3, 3, 1, 1, 1, 1},
      {4, 0, 2, 2, 0, 0}, {0, 4, 2, 2, 0, 0},   {1, 1, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + "," + std::to_string(c.sy));
    std::vector<uint8_t> out(4 * 8 * 8, 0xEE);
    const YUVPlanes view = p.view();
    YUV_blit_32bpp(out.data(), 0, 0, 32, &view, c.sx, c.sy, c.w, c.h, 4, 4, 0);
    for (uint32_t oy = 0; oy < 8; ++oy)
      for (uint32_t ox = 0; ox < 8; ++ox) {
        const bool inside = ox < c.shown_w && oy < c.shown_h;
        const Bgra expected =
            inside ? grey((c.sy + oy) * 4 + c.sx + ox) : Bgra{0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(pixel_at(out, oy * 8 + ox), expected) << ox << "," << oy;
      }
  }
}

// The chroma samples have U values 60, 100, 140 and 180. Output (ox, oy) is source (1 + ox, 1 +
// oy), so (0, 0) uses chroma 0 and (1, 0) already uses chroma 1.
TEST(Yuv, ChrominanceIsSharedByTwoByTwoBlocksFromAnyStart) {
  // U differs per chroma sample; starting at an odd source position must
  // still pair each pixel with the chroma sample covering it.
  Planes p(4, 4, 128);
  for (size_t i = 0; i < p.u.size(); ++i) p.u[i] = uint8_t(60 + 40 * i);
  std::vector<uint8_t> out(4 * 3 * 3);
  const YUVPlanes view = p.view();
  YUV_blit_32bpp(out.data(), 0, 0, 12, &view, 1, 1, 3, 3, 4, 4, 0);
  for (uint32_t oy = 0; oy < 3; ++oy)
    for (uint32_t ox = 0; ox < 3; ++ox) {
      const size_t chroma = ((1 + oy) / 2) * 2 + (1 + ox) / 2;
      EXPECT_EQ(pixel_at(out, oy * 3 + ox), convert_one(128, p.u[chroma], 128)) << ox << "," << oy;
    }
}

}  // namespace
#if defined(__SSE2__)
// The vector forms of the chrominance expansion and the row loop give the
// plain forms' values: every U and V value against every other, odd and
// even first columns, lengths around the vector widths, every Y value,
// with and without alpha, at an unaligned destination.
TEST(Yuv, VectorFormsMatchThePlainOnes) {
  // Since 37 is odd, any 256 consecutive entries of y hold every byte value.
  std::vector<uint8_t> u(300), v(300), y(800), alpha(800);
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 37 + 5), alpha[i] = uint8_t(i * 3);
  const uint32_t lengths[] = {0, 1, 2, 7, 15, 16, 17, 31, 33, 100, 511};
  for (uint32_t shift = 0; shift < 256; ++shift) {
    // U runs through every value, and V is U shifted by `shift` modulo 256. Across all shifts
    // every (U, V) pair occurs.
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i), v[i] = uint8_t(i + shift);
    for (uint32_t sx : {0u, 1u, 2u, 3u}) {
      for (uint32_t n : lengths) {
        // The three term arrays start at 0, n and 2n. The 3 extra entries, preset to -7, expose
        // any write past 3n.
        std::vector<int32_t> plain(3 * size_t(n) + 3, -7), vector(plain.size(), -7);
        dorn::yuv::expand_chroma(u.data(), v.data(), sx, n, plain.data(), plain.data() + n,
                                 plain.data() + 2 * n);
        dorn::yuv::expand_chroma_sse2(u.data(), v.data(), sx, n, vector.data(), vector.data() + n,
                                      vector.data() + 2 * n);
        ASSERT_EQ(plain, vector) << "shift " << shift << " sx " << sx << " n " << n;
        // The row loops are checked only for odd start 1 with lengths 33 and 511, which limits the
        // run time. 511 consecutive Y values cover every Y value.
        if (sx != 1 || (n != 511 && n != 33)) continue;
        const uint8_t* alphas[] = {nullptr, alpha.data()};
        for (const uint8_t* a : alphas) {
          // Writing from offset 1 makes the destination unaligned. The 0xAB bytes show any stray
          // writes.
          std::vector<uint8_t> row_plain(4 * size_t(n) + 1, 0xAB), row_vector(row_plain);
          // Both row forms read the same plain terms, so only the row loops are being compared.
          const int32_t* terms = plain.data();
          dorn::yuv::convert_row(row_plain.data() + 1, y.data() + shift, a ? a + shift : nullptr,
                                 terms, terms + n, terms + 2 * n, n);
          dorn::yuv::convert_row_sse2(row_vector.data() + 1, y.data() + shift,
                                      a ? a + shift : nullptr, terms, terms + n, terms + 2 * n, n);
          ASSERT_EQ(row_plain, row_vector) << "shift " << shift << " n " << n;
        }
      }
    }
  }
}
#endif

}  // namespace glint::test
