// Black and white output dithered as asked (--dither none|ordered|diffuse),
// and PNG deflate levels (--compress 0-9) that change the size, never the
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;
using orx_test::ToolRun;

void put16(std::string& out, uint32_t v) {
  out.push_back(char(v));
  out.push_back(char(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
uint32_t get32(const std::string& f, size_t at) {
  return uint8_t(f[at]) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
         uint32_t(uint8_t(f[at + 3])) << 24;
}

// A 24-bit BMP whose pixel (x, y) (y from the top) is grey level grey(x, y).
template <typename Grey>
std::string grey_bmp(uint32_t w, uint32_t h, Grey grey) {
  const uint32_t stride = (3 * w + 3) & ~3u;
  std::string b = "BM";
  put32(b, 54 + stride * h);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, 24);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  for (uint32_t row = 0; row < h; ++row) {
    const uint32_t y = h - 1 - row;  // bottom-up
    for (uint32_t x = 0; x < w; ++x) b += std::string(3, char(grey(x, y)));
    b += std::string(stride - 3 * w, '\0');
  }
  return b;
}

// The pixels of a 1-bit BMP, white as true, rows from the top; empty when
// the file is not one.
std::vector<std::vector<bool>> read_bw_bmp(const std::string& f) {
  if (f.size() < 62 || f.compare(0, 2, "BM") != 0 || uint8_t(f[28]) != 1) return {};
  const uint32_t w = get32(f, 18), h = get32(f, 22), offset = get32(f, 10);
  const size_t stride = ((w + 31) / 32) * 4;
  if (w == 0 || h == 0 || h > 4096 || offset + stride * h > f.size()) return {};
  // Entry 1 of the colour table tells which of the two is white.
  const bool one_is_white = uint8_t(f[54 + 4]) == 255;
  std::vector<std::vector<bool>> rows(h, std::vector<bool>(w));
  for (uint32_t row = 0; row < h; ++row)
    for (uint32_t x = 0; x < w; ++x) {
      const bool bit = (uint8_t(f[offset + row * stride + x / 8]) >> (7 - x % 8)) & 1;
      rows[h - 1 - row][x] = bit == one_is_white;
    }
  return rows;
}

// The share of white pixels in [x0, x1) x [y0, y1).
double white_share(const std::vector<std::vector<bool>>& p, uint32_t x0, uint32_t x1, uint32_t y0,
                   uint32_t y1) {
  uint32_t white = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) white += p[y][x];
  return double(white) / ((x1 - x0) * (y1 - y0));
}

// Top half a flat quarter grey (level 64), bottom half a ramp from black
// on the left to almost white on the right (level 4x).
constexpr uint32_t kSide = 64;
uint8_t test_grey(uint32_t x, uint32_t y) { return uint8_t(y < kSide / 2 ? 64 : 4 * x); }

TEST(OrxBlackAndWhite, EachDitherGivesItsKindOfPicture) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("grey.bmp", grey_bmp(kSide, kSide, test_grey));
  struct Case {
    const char* options;
    double flat_white;  // the share of white in the flat quarter grey
    double tolerance;
  };
  const Case cases[] = {
      {"", 0.0, 0.0},  // the default, as files were always written: a threshold
      {"--dither none", 0.0, 0.0},
      {"--dither ordered", 0.25, 0.0},  // 16 of the 64 thresholds lie under 64
      {"--dither diffuse", 64.0 / 255, 0.01},  // the error carried on: the level kept
  };
  std::vector<std::vector<std::vector<bool>>> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = dir.file("bw.bmp");
    const ToolRun run =
        run_orx("convert " + dir.file("grey.bmp") + " " + out + " --bits 1 -y " + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto p = read_bw_bmp(dir.read("bw.bmp"));
    ASSERT_EQ(p.size(), kSide);
    EXPECT_NEAR(white_share(p, 0, kSide, 0, kSide / 2), c.flat_white, c.tolerance);
    // The ramp's shades: a threshold turns it into black then white; the
    // dithers keep each 8-column band near its mean level.
    for (uint32_t band = 0; band < kSide / 8; ++band) {
      const double level = (4.0 * 8 * band + 4.0 * 3.5) / 255;
      const double share = white_share(p, band * 8, band * 8 + 8, kSide / 2, kSide);
      if (c.flat_white == 0)
        EXPECT_EQ(share, band * 8 >= 32 ? 1.0 : 0.0) << "band " << band;
      else
        EXPECT_NEAR(share, level, 0.07) << "band " << band;
    }
    pictures.push_back(p);
  }
  EXPECT_EQ(pictures[0], pictures[1]) << "the default is no dithering";
  // Ordered: one 8 x 8 dot pattern repeated over the flat grey.
  const auto& ordered = pictures[2];
  for (uint32_t y = 0; y < kSide / 2; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      ASSERT_EQ(ordered[y][x], ordered[y % 8][x % 8]) << x << ", " << y;
}

TEST(OrxBlackAndWhite, DitherChoicesAreChecked) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("grey.bmp", grey_bmp(16, 16, test_grey));
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"--dither ordered", "--dither: only black and white output (--bits 1)"},
      {"--bits 1 --dither fancy", "--dither takes none, ordered or diffuse, not 'fancy'"},
      {"--bits 1 --dither", "--dither takes none, ordered or diffuse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const ToolRun run = run_orx("convert " + dir.file("grey.bmp") + " " + dir.file("x.bmp") + " " + c.options);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // A compression that exists at 1 bit only selects it, and the dither goes with it.
  const ToolRun g4 = run_orx("convert " + dir.file("grey.bmp") + " " + dir.file("x.tif") +
                             " --compress g4 --dither diffuse");
  EXPECT_EQ(g4.status, 0) << g4.output;
}

// The compression level byte of the zlib stream in a PNG's first IDAT
// (FLEVEL: 0 fastest, 1 fast, 2 default, 3 smallest); -1 when there is none.
int png_zlib_level(const std::string& f) {
  const size_t at = f.find("IDAT");
  if (at == std::string::npos || at + 6 > f.size()) return -1;
  return uint8_t(f[at + 5]) >> 6;
}

TEST(OrxPngLevels, LevelsChangeTheSizeNotThePixels) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  // Shades with some texture, so the levels compress differently.
  dir.write("photo.bmp", grey_bmp(160, 120, [](uint32_t x, uint32_t y) {
              return uint8_t((x * 3 + y * 2 + (x * y * 7) % 11) & 255);
            }));
  struct Case {
    const char* options;
    const char* name;
    int zlib_level;
  };
  const Case cases[] = {
      {"", "default.png", 2},      {"--compress 6", "six.png", 2},
      {"--compress 0", "zero.png", 0}, {"--compress 1", "one.png", 0},
      {"--compress 4", "four.png", 1}, {"--compress 9", "nine.png", 3},
      {"--compress deflate", "deflate.png", 2},
  };
  const bool have_pngtopam = std::system("command -v pngtopam >/dev/null 2>&1") == 0;
  const bool have_magick = std::system("command -v convert >/dev/null 2>&1") == 0;
  std::string first_pam, first_rgb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const ToolRun run =
        run_orx("convert " + dir.file("photo.bmp") + " " + dir.file(c.name) + " " + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(png_zlib_level(dir.read(c.name)), c.zlib_level);
    // Both peers read every level to the same pixels.
    if (have_pngtopam) {
      const std::string pam = dir.file(std::string(c.name) + ".pam");
      ASSERT_EQ(std::system(("pngtopam " + dir.file(c.name) + " >" + pam).c_str()), 0);
      if (first_pam.empty()) first_pam = dir.read(std::string(c.name) + ".pam");
      EXPECT_EQ(dir.read(std::string(c.name) + ".pam"), first_pam);
    }
    if (have_magick) {
      const std::string rgb = dir.file(std::string(c.name) + ".rgb");
      ASSERT_EQ(std::system(("convert " + dir.file(c.name) + " rgb:" + rgb).c_str()), 0);
      if (first_rgb.empty()) first_rgb = dir.read(std::string(c.name) + ".rgb");
      EXPECT_EQ(dir.read(std::string(c.name) + ".rgb"), first_rgb);
    }
  }
  EXPECT_EQ(dir.read("six.png"), dir.read("default.png"));
  EXPECT_GT(dir.read("zero.png").size(), dir.read("one.png").size());
  EXPECT_GT(dir.read("zero.png").size(), 160u * 120u);  // stored: no smaller than the pixels
  EXPECT_LE(dir.read("nine.png").size(), dir.read("one.png").size());
  // Only PNG takes a level.
  const ToolRun tiff =
      run_orx("convert " + dir.file("photo.bmp") + " " + dir.file("x.tif") + " --compress 5");
  EXPECT_EQ(tiff.status, 2);
  EXPECT_NE(tiff.output.find("--compress 5: TIFF output takes no deflate level (PNG does)"),
            std::string::npos)
      << tiff.output;
}

}  // namespace
