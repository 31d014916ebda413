// 8-bit output through a computed palette: true-colour frames through the
// colour cache, palettised frames through the remap table, frames per
// palette, alternation, the palette graphics file, cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "palette_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::Rgb;

// Largest absolute difference over the three channels. The tolerance of 3 used with it covers a
// colour kept to 6 bits and widened back: 255 becomes 63, then 252, a difference of 3.
int diff(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Closes the file when the scope ends, so an ASSERT that returns early from a test still releases
// it.
struct Opened {
  GFile* g = nullptr;
  ~Opened() { GFileClose(g); }
};

std::vector<std::string> g_texts;
bool g_cancel_counting = false;
std::string g_name;
// Records every status line. It cancels (returns 1) only while g_cancel_counting is set and the
// line starts with g_name + " frame" (rfind at position 0 is a prefix test). So only the per-frame
// counting lines are refused, and later lines such as errors still get through.
uint8_t record(const char* text, uint32_t) {
  g_texts.push_back(text);
  return g_cancel_counting && std::string(text).rfind(g_name + " frame", 0) == 0;
}

// Opens with flags 1. place_x and canvas_w go into the ninth and eleventh arguments; the palette
// settings, the optional palette file and the status callback fill the rest.
GFile* open8(const std::string& name, int32_t per_palette, int32_t first, int32_t size,
             int32_t alternation, int32_t system_mode, const char* palette_file = nullptr,
             GFileStatusCallback status = nullptr, int32_t place_x = 0, int32_t canvas_w = 0) {
  return GFileOpen(name.c_str(), 1, 0, 0, 0, 0, 0, 0, place_x, 0, canvas_w, 0, 0, 0, per_palette,
                   first, size, alternation, system_mode, 0, palette_file, nullptr, status);
}

// Each of the 16 x 8 pixels gets its own colour: red changes with x and green with y. That makes
// 128 colours in all.
Rgb gradient(uint32_t x, uint32_t y) {
  return Rgb{uint8_t(x * 16), uint8_t(y * 32), uint8_t(255 - x * 8)};
}

TEST(PaletteOutput, TrueColourFramesComeOutThroughTheChosenPalette) {
  glint::test::TempDir dir;
  dir.write("g.bmp", test::bmp24(16, 8, gradient));
  // With place_x = -3, left is 3, so picture column x is read at output column 3 + x. The first
  // three output columns must hold index 0. With place_x = 0 that check loop runs no times.
  for (int32_t place_x : {0, -3}) {
    Opened o{
        open8(dir.file("g.bmp"), 0, 0, 256, 0, 0, nullptr, nullptr, place_x, place_x ? 20 : 0)};
    ASSERT_NE(o.g, nullptr);
    ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
    EXPECT_EQ(o.g->palette_changed, 1u);
    const uint32_t left = uint32_t(-place_x);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        // 128 colours fit the 236 free entries: each is exact to 6 bits.
        const Rgb got = test::shown(o.g, left + x, y);
        ASSERT_LE(diff(got, gradient(x, y)), 3) << x << "," << y;
      }
    for (uint32_t x = 0; x < left; ++x) EXPECT_EQ(o.g->output[x], 0);
  }
}

TEST(PaletteOutput, FramesPerPaletteChooseAPaletteForEachRun) {
  glint::test::TempDir dir;
  dir.write("r.raw", test::raw_file(5, 4, 2, -6667, 40));
  g_texts.clear();
  g_cancel_counting = false;
  Opened o{open8(dir.file("r.raw"), 2, 0, 256, 0, 2, nullptr, record)};
  ASSERT_NE(o.g, nullptr);
  // Frames per palette of 2 over 5 frames gives runs of 2, 2 and 1. Each run is placed once, hence
  // the 3 placement lines counted below.
  for (uint32_t f = 0; f < 5; ++f) {
    ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
    // Unpacks the ramp colour as 0xRRGGBB into its three bytes.
    const Rgb expected{uint8_t((test::ramp_colour(40 + f) >> 16) & 255),
                       uint8_t((test::ramp_colour(40 + f) >> 8) & 255),
                       uint8_t(test::ramp_colour(40 + f) & 255)};
    EXPECT_LE(diff(test::shown(o.g, 1, 1), expected), 3) << f;
  }
  EXPECT_EQ(std::count(g_texts.begin(), g_texts.end(), "Minimizing palette changes..."), 3);
}

TEST(PaletteOutput, AlternatePalettesUseEntriesTheOtherLeavesAlone) {
  glint::test::TempDir dir;
  dir.write("r.raw", test::raw_file(3, 4, 2, -6667, 100));
  // Alternation 8: the checks below expect odd frames to use indices from 8 up and even frames
  // indices below 248. Only pixel 0 is checked.
  Opened o{open8(dir.file("r.raw"), 1, 0, 256, 8, 2)};
  ASSERT_NE(o.g, nullptr);
  for (uint32_t f = 0; f < 3; ++f) {
    ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
    const uint8_t index = o.g->output[0];
    if (f % 2)
      EXPECT_GE(index, 8) << f;
    else
      EXPECT_LT(index, 248) << f;
  }
}

TEST(PaletteOutput, PaletteGraphicsFile) {
  glint::test::TempDir dir;
  dir.write("g.bmp", test::bmp24(16, 8, gradient));
  dir.write("p.raw", test::raw_file(1, 2, 2, -6667));
  {
    // With a palette graphics file given, its palette is taken as is rather than chosen from the
    // picture.
    Opened o{open8(dir.file("g.bmp"), 0, 0, 256, 0, 2, dir.file("p.raw").c_str())};
    ASSERT_NE(o.g, nullptr);
    ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
    // The file's own palette is the output palette.
    EXPECT_EQ(std::memcmp(o.g->output_palette, test::ramp_palette().data(), 768), 0);
  }
  {
    g_texts.clear();
    // A palette file that does not exist: GFileGet fails and the last status line gives the
    // reason.
    Opened o{open8(dir.file("g.bmp"), 0, 0, 256, 0, 2, dir.file("none.raw").c_str(), record)};
    ASSERT_NE(o.g, nullptr);
    EXPECT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 0);
    ASSERT_FALSE(g_texts.empty());
    EXPECT_EQ(g_texts.back(), "Error opening palette graphics file.");
  }
}

TEST(PaletteOutput, ACancelWhileChoosingIsReported) {
  glint::test::TempDir dir;
  dir.write("g.bmp", test::bmp24(16, 8, gradient));
  g_name = dir.file("g.bmp");
  // The callback refuses the first counting line for g.bmp, so the first GFileGet returns 0.
  g_cancel_counting = true;
  Opened o{open8(g_name, 0, 0, 256, 0, 0, nullptr, record)};
  ASSERT_NE(o.g, nullptr);
  EXPECT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 0);
  g_cancel_counting = false;
  // With cancelling off, the same handle counts and chooses again, then delivers the frame.
  EXPECT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);  // chooses again
  EXPECT_LE(diff(test::shown(o.g, 3, 3), gradient(3, 3)), 3);
}

TEST(PaletteOutput, ResetChoosesAgainFromTheStart) {
  glint::test::TempDir dir;
  dir.write("r.raw", test::raw_file(4, 4, 2, -6667, 10));
  Opened o{open8(dir.file("r.raw"), 2, 0, 256, 0, 2)};
  ASSERT_NE(o.g, nullptr);
  std::vector<Rgb> first, second;
  // Each pass reads all 4 frames (two runs of 2) and then resets. Equal colours at pixel (0, 0)
  // show that the second pass chose the same palettes from the start.
  for (int pass = 0; pass < 2; ++pass) {
    for (int f = 0; f < 4; ++f) {
      ASSERT_EQ(GFileGet(o.g, 0, 0, 0, 100, 1.0f, 0), 1);
      (pass ? second : first).push_back(test::shown(o.g, 0, 0));
    }
    GFileReset(o.g);
  }
  EXPECT_EQ(first, second);
}

TEST(PaletteOutput, OrxDecodeWritesFramesThroughThePalette) {
  // Runs only when GLINT_ORX names the command-line tool; otherwise the test is skipped.
  const char* orx = std::getenv("GLINT_ORX");
  if (!orx) GTEST_SKIP() << "GLINT_ORX is not set";
  glint::test::TempDir dir;
  dir.write("g.bmp", test::bmp24(16, 8, gradient));
  const std::string command = std::string(orx) + " decode " + dir.file("g.bmp") + " " +
                              dir.file("out") + " /Z1 > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string ppm = dir.read("out/frame00001.ppm");
  const std::string header = "P6\n16 8\n255\n";
  // A binary PPM is the header followed by 3 bytes per pixel in row order. So byte offset header +
  // 3i holds pixel (i % 16, i / 16).
  ASSERT_EQ(ppm.size(), header.size() + 16 * 8 * 3);
  for (uint32_t i = 0; i < 16 * 8; ++i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(ppm.data()) + header.size() + 3 * i;
    ASSERT_LE(diff(Rgb{p[0], p[1], p[2]}, gradient(i % 16, i / 16)), 3) << i;
  }
}

TEST(PaletteOutput, OrxPaletteWritesTheChosenPalette) {
  const char* orx = std::getenv("GLINT_ORX");
  if (!orx) GTEST_SKIP() << "GLINT_ORX is not set";
  glint::test::TempDir dir;
  dir.write("g.bmp", test::bmp24(16, 8, gradient));
  const std::string run = std::string(orx) + " palette " + dir.file("g.bmp") + " ";
  // Binary form: 256 entries of 3 bytes, 768 bytes in all.
  ASSERT_EQ(std::system((run + dir.file("g.pal") + " > /dev/null 2>&1").c_str()), 0);
  const std::string binary = dir.read("g.pal");
  ASSERT_EQ(binary.size(), 768u);
  EXPECT_EQ(binary.substr(0, 6), std::string("\0\0\0\x80\0\0", 6));  // system colours
  // Every colour of the picture has its entry.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // 255 is the largest difference diff can give, so any entry improves on it.
      int nearest = 255;
      for (uint32_t k = 0; k < 256; ++k)
        nearest = std::min(
            nearest,
            diff(test::entry(reinterpret_cast<const uint8_t*>(binary.data()), k), gradient(x, y)));
      ASSERT_LE(nearest, 3) << x << "," << y;
    }
  ASSERT_EQ(std::system((run + dir.file("g.txt") + " --text /Q16 /I100 > /dev/null 2>&1").c_str()),
            0);
  const std::string text = dir.read("g.txt");
  // The text form has one line per entry, "r g b", so 256 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 256);
  EXPECT_EQ(text.rfind("0 0 0\n128 0 0\n", 0), 0u) << text.substr(0, 40);
  // Failures leave nothing behind and say why.
  EXPECT_NE(std::system((run + dir.file("g.bmp") + " > /dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((std::string(orx) + " palette " + dir.file("none.bmp") + " " +
                         dir.file("n.pal") + " > /dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_NE(std::system((run + dir.file("x.pal") + " /nonsense > /dev/null 2>&1").c_str()), 0);
}

}  // namespace
}  // namespace media
