/*
 * Tests the resampler from picture_chain against a slow reference written here. resample_kernel
 * gives a filter's weight at a distance, and resample_axis turns it into normalised taps for each
 * target pixel. resampler_prepare builds or keeps a Resampler for a size change, and resample
 * writes 4-byte pixels from a FrameView. literal_resample recomputes the same result in double
 * precision. The main test requires byte equality over random pictures of 32, 24, 16, 8 and 4
 * bits, top-down and bottom-up, across many size changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "media/input/picture_chain.h"

namespace media {
namespace {

// A picture in one of the working depths, with its palette.
struct Picture {
  // Rows are padded to a multiple of four bytes; the view points into this buffer.
  std::vector<uint8_t> bytes;
  // Holds 768 random bytes, set as view.palette for every depth.
  std::vector<uint8_t> palette;
  // Borrows bytes and palette; returning the Picture moves the vectors without moving their
  // buffers, so these pointers stay valid.
  FrameView view;
};

Picture random_picture(std::mt19937& rng, int32_t width, int32_t height, int bits, bool bottom_up) {
  Picture p;
  // Gives the bytes per row, rounded up to a multiple of 4. Width 13 at 4 bits is 52 bits, so 7
  // bytes, padded to 8; at 24 bits it is 39 bytes, padded to 40.
  const ptrdiff_t row = ((ptrdiff_t(width) * bits + 7) / 8 + 3) & ~ptrdiff_t(3);
  p.bytes.resize(size_t(row) * size_t(height));
  for (auto& b : p.bytes) b = uint8_t(rng());
  p.palette.resize(768);
  for (auto& b : p.palette) b = uint8_t(rng());
  p.view.bits = bits;
  p.view.width = width;
  p.view.height = height;
  p.view.palette = p.palette.data();
  // For bottom-up, first points at the last row in memory and the stride is negative, so row y is
  // at first + y*stride in both orientations.
  p.view.stride = bottom_up ? -row : row;
  p.view.first = bottom_up ? p.bytes.data() + row * (height - 1) : p.bytes.data();
  return p;
}

// Makes a top-down 32-bit view with unpadded rows and no palette; the braces fill FrameView's
// members in declaration order.
FrameView frame32(std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
  return FrameView{bytes.data(), ptrdiff_t(width) * 4, 32, nullptr, width, height};
}

// The resampling written out as plainly as it reads: for each target
// column, every source row filtered horizontally, then the column
// filtered vertically, all in double precision, taps of weight 0 included.
struct Taps {
  // Lists each tap's source index, already reflected into 0..n-1, with the weights in the same
  // order.
  std::vector<int32_t> source;
  std::vector<double> weight;
};

// Mirrors an index without repeating the edge pixel: -1 gives 1, and for n=8, 8 gives 6 and 9
// gives 5. The final modulo keeps the result in 0..n-1 when the reach exceeds the size, so n=1
// gives 0 for any j.
int32_t reflect(int64_t j, int64_t n) {
  int64_t k = j;
  if (k < 0) {
    k = -k;
  } else if (k > n - 1) {
    k = n - (k - n + 1) - 1;
  }
  return int32_t(((k % n) + n) % n);
}

// Target pixel i sits at source position c = i/g. With both sizes above 1, g = (m-1)/(n-1), which
// lines up the end centres; otherwise g = m/n. When shrinking, the support widens by 1/g and the
// kernel is sampled at g times the distance. Example: filter 1 with n=2, m=3 gives g=2, and i=1
// gives c=0.5 with taps 0 and 1 of weight 0.5 each.
Taps literal_taps(int filter, int32_t n, int32_t m, int32_t i) {
  // These are the half-widths of filters 0, 1 and 2, the distances at which KernelValues shows
  // each kernel reaching zero.
  static const double support_of[3] = {2.0, 1.0, 0.5};
  double g = (n == 1 || m == 1) ? double(m) / n : double(m - 1) / (n - 1);
  double support = support_of[filter];
  if (g < 1) support = support / g;
  const double c = i / g;
  Taps taps;
  double sum = 0;
  for (int64_t j = int64_t(std::ceil(c - support)); j <= int64_t(std::floor(c + support)); ++j) {
    const double w =
        g < 1 ? g * resample_kernel(filter, g * (c - j)) : resample_kernel(filter, c - j);
    taps.source.push_back(reflect(j, n));
    taps.weight.push_back(w);
    sum += w;
  }
  // Normalising keeps a flat picture flat. Taps of weight 0 stay in the list, unlike in
  // resample_axis.
  for (double& w : taps.weight) w /= sum;
  return taps;
}

// lrint of sum + 0.499999 raises any fraction above about 0.000001 to the next whole number, so
// 11.75 gives 12 and 0.25 gives 1, while a sum within that margin of a whole number, such as an
// exact 100, stays put. Sums of 254.5 and up give 255, and sums of 0 or less give 0.
uint8_t literal_byte(double sum) {
  if (sum <= 0) return 0;
  if (sum >= 254.5) return 255;
  return uint8_t(std::lrint(sum + 0.499999));
}

// First every source row is filtered horizontally into column, four unrounded doubles per row.
// Then each target row's vertical taps combine that column. Only the final sum of each byte is
// rounded, by literal_byte.
std::vector<uint8_t> literal_resample(int filter, const FrameView& in, int32_t tw, int32_t th) {
  std::vector<uint8_t> out(size_t(tw) * size_t(th) * 4);
  std::vector<double> column(size_t(in.height) * 4);
  for (int32_t tx = 0; tx < tw; ++tx) {
    const Taps h = literal_taps(filter, in.width, tw, tx);
    for (int32_t sy = 0; sy < in.height; ++sy)
      for (int b = 0; b < 4; ++b) {
        double sum = 0;
        for (size_t k = 0; k < h.source.size(); ++k)
          sum += h.weight[k] * double((read_pixel(in, h.source[k], sy) >> (8 * b)) & 255);
        column[size_t(sy) * 4 + size_t(b)] = sum;
      }
    for (int32_t ty = 0; ty < th; ++ty) {
      // The vertical taps depend only on ty, so rebuilding them for each column costs time but
      // changes no result.
      const Taps v = literal_taps(filter, in.height, th, ty);
      for (int b = 0; b < 4; ++b) {
        double sum = 0;
        for (size_t k = 0; k < v.source.size(); ++k)
          sum += v.weight[k] * column[size_t(v.source[k]) * 4 + size_t(b)];
        out[(size_t(ty) * size_t(tw) + size_t(tx)) * 4 + size_t(b)] = literal_byte(sum);
      }
    }
  }
  return out;
}

// The output is pre-filled with 0xCD, so any byte that resample leaves unwritten shows up as a
// mismatch.
std::vector<uint8_t> run_resample(int filter, const FrameView& in, int32_t tw, int32_t th) {
  std::unique_ptr<Resampler> r;
  resampler_prepare(r, filter, in.width, in.height, tw, th);
  std::vector<uint8_t> out(size_t(tw) * size_t(th) * 4, 0xCD);
  resample(*r, in, out.data());
  return out;
}

// Filter 0 is 8/9 at 0, 1/18 at ±1 and 0 at 2; filter 1 is 1-|f|; filter 2 is 1 for -0.5 < f <=
// 0.5 and 0 outside, so +0.5 counts but -0.5 does not.
TEST(Resampler, KernelValues) {
  struct Case {
    int filter;
    double f, weight;
  } cases[] = {
      {0, 0.0, 8.0 / 9.0},
      {0, 1.0, 1.0 / 18.0},
      {0, -1.0, 1.0 / 18.0},
      {0, 2.0, 0.0},
      {0, 0.5, 7.0 / 48 - 0.5 + 8.0 / 9},
      {0, 1.5, -7.0 / 18 * 3.375 + 4.5 - 5 + 16.0 / 9},
      {1, 0.0, 1.0},
      {1, 0.25, 0.75},
      {1, -1.0, 0.0},
      {2, 0.5, 1.0},
      {2, -0.5, 0.0},
      {2, 0.0, 1.0},
      {2, 0.51, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(resample_kernel(c.filter, c.f), c.weight, 1e-12)
        << "filter " << c.filter << " at " << c.f;
}

// For each filter and size pair, including 1-pixel sides and large enlargements and reductions,
// every target pixel needs at least one tap, every source in 0..n-1 and weights summing to 1.
TEST(Resampler, WeightsAreNormalisedAndMirrored) {
  for (int filter = 0; filter < 3; ++filter)
    for (auto [n, m] : {std::pair{10, 4}, {4, 10}, {7, 7}, {1, 5}, {5, 1}, {3, 200}, {300, 2}}) {
      const ResampleAxis axis = resample_axis(filter, n, m);
      ASSERT_EQ(axis.first.size(), size_t(m));
      for (int32_t i = 0; i < m; ++i) {
        double sum = 0;
        ASSERT_GE(axis.count[size_t(i)], 1u);
        for (uint32_t t = axis.first[size_t(i)]; t < axis.first[size_t(i)] + axis.count[size_t(i)];
             ++t) {
          ASSERT_GE(axis.source[t], 0);
          ASSERT_LT(axis.source[t], n);
          sum += axis.weight[t];
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << filter << " " << n << "->" << m << " pixel " << i;
      }
    }
  // The cubic at the left edge of an unscaled axis reaches two pixels out:
  // pixel -1 is pixel 1 (pixel -2, of weight 0, is left out).
  const ResampleAxis edge = resample_axis(0, 8, 8);
  ASSERT_EQ(edge.count[0], 3u);
  EXPECT_EQ(edge.source[0], 1);
  EXPECT_EQ(edge.source[1], 0);
  EXPECT_EQ(edge.source[2], 1);
  // The centre weight 8/9 is divided by the sum of the kept taps, which adds 1/18 from pixel 1 and
  // 1/18 from pixel -1 reflected onto it.
  EXPECT_DOUBLE_EQ(edge.weight[1], (8.0 / 9) / (8.0 / 9 + 2.0 / 18));
}

// At equal sizes g is 1. The triangle weighs 1 at distance 0 and 0 at ±1, and the box covers only
// the centre, so the output equals the input. 52 is 13 pixels of 4 bytes.
TEST(Resampler, TriangleAndBoxKeepAnUnscaledPicture) {
  std::mt19937 rng(7);
  Picture p = random_picture(rng, 13, 9, 32, false);
  for (int filter : {1, 2}) {
    const std::vector<uint8_t> out = run_resample(filter, p.view, 13, 9);
    for (int32_t y = 0; y < 9; ++y)
      ASSERT_EQ(std::memcmp(out.data() + y * 52, p.view.first + y * p.view.stride, 52), 0)
          << "filter " << filter << " row " << y;
  }
}

TEST(Resampler, KnownResults) {
  struct Case {
    const char* what;
    int filter;
    std::vector<uint8_t> in;  // 32-bit pixels
    int32_t sw, sh, tw, th;
    std::vector<uint8_t> out;
  } cases[] = {
      // 2 x 2 to 1 x 1 with the box: the average of four, each byte
      // (11.75 + 0.499999 rounds to 12; 0.25 to 1; exact 100 stays 100).
      {"box 2:1 averages",
       2,
       {10, 0, 100, 255, 11, 1, 100, 255, 12, 0, 100, 0, 14, 0, 100, 0},
       2,
       2,
       1,
       1,
       {12, 1, 100, 128}},
      // Centres line up: the ends are kept, the middle is halfway.
      {"triangle doubles",
       1,
       {0, 10, 200, 0, 100, 30, 201, 0},
       2,
       1,
       3,
       1,
       {0, 10, 200, 0, 50, 20, 201, 0, 100, 30, 201, 0}},
      // A flat picture stays flat through the cubic's negative lobes.
      {"cubic flat", 0, std::vector<uint8_t>(4 * 5 * 3, 77), 5, 3, 11, 2,
       std::vector<uint8_t>(4 * 11 * 2, 77)},
      // Overshoot of the cubic at a hard edge is clamped to 0 and 255.
      {"cubic clamps",
       0,
       {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255},
       4,
       1,
       7,
       1,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> in = c.in;
    const std::vector<uint8_t> out = run_resample(c.filter, frame32(in, c.sw, c.sh), c.tw, c.th);
    // An empty expected vector marks a case checked only at its ends: the cubic's overshoot must
    // clamp to 0 at the first byte and to 255 at the last.
    if (!c.out.empty()) {
      EXPECT_EQ(out, c.out) << c.what;
    } else {
      EXPECT_EQ(out.front(), 0) << c.what;
      EXPECT_EQ(out.back(), 255) << c.what;
    }
  }
}

// The fast path must give the very bytes of the plain description, for
// every filter, depth and kind of size change.
TEST(Resampler, MatchesTheLiteralDescriptionByteForByte) {
  std::mt19937 rng(1234);
  struct Sizes {
    int32_t sw, sh, tw, th;
  } sizes[] = {{17, 13, 8, 6}, {8, 6, 17, 13}, {31, 5, 31, 11},  {1, 7, 9, 3},
               {9, 1, 2, 5},   {40, 30, 3, 2}, {3, 2, 40, 30},   {64, 48, 32, 24},
               {5, 5, 1, 1},   {2, 9, 2, 40},  {23, 29, 29, 23}, {6, 50, 6, 7}};
  const int depths[] = {32, 24, 16, 8, 4};
  int cases = 0;
  for (const Sizes& s : sizes)
    for (int filter = 0; filter < 3; ++filter) {
      // cases steps once per size and filter, so the depth cycles every five cases and every third
      // case is bottom-up. Case 0 is 32-bit bottom-up, case 3 is 8-bit bottom-up and case 4 is
      // 4-bit top-down, which spreads depths and orientations over the filters and sizes.
      const int bits = depths[size_t(cases) % 5];
      const bool bottom_up = cases % 3 == 0;
      ++cases;
      Picture p = random_picture(rng, s.sw, s.sh, bits, bottom_up);
      const auto fast = run_resample(filter, p.view, s.tw, s.th);
      const auto literal = literal_resample(filter, p.view, s.tw, s.th);
      ASSERT_EQ(fast, literal) << "filter " << filter << " bits " << bits << " " << s.sw << "x"
                               << s.sh << " -> " << s.tw << "x" << s.th;
    }
  // Smooth pictures put many sums near the rounding boundaries.
  for (int filter = 0; filter < 3; ++filter) {
    std::vector<uint8_t> ramp(4 * 37 * 21);
    // Each byte is 7 times its column plus its channel, so values run 0..255 across a row and
    // repeat on every row.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t((i / 4) % 37 * 7 + (i % 4));
    const FrameView view = frame32(ramp, 37, 21);
    ASSERT_EQ(run_resample(filter, view, 74, 10), literal_resample(filter, view, 74, 10));
    ASSERT_EQ(run_resample(filter, view, 12, 42), literal_resample(filter, view, 12, 42));
  }
}

// Repeating the filter and all four sizes keeps the same object. After a change of filter or
// target height, the object holds the new values, with one vertical entry per target row.
TEST(Resampler, IsKeptForTheSameSizesAndRebuiltOtherwise) {
  std::unique_ptr<Resampler> r;
  resampler_prepare(r, 0, 10, 10, 5, 5);
  const Resampler* first = r.get();
  resampler_prepare(r, 0, 10, 10, 5, 5);
  EXPECT_EQ(r.get(), first);
  resampler_prepare(r, 1, 10, 10, 5, 5);
  EXPECT_EQ(r->filter, 1);
  resampler_prepare(r, 1, 10, 10, 5, 6);
  EXPECT_EQ(r->target_height, 6);
  EXPECT_EQ(r->vertical.first.size(), 6u);
}

}  // namespace
}  // namespace media
