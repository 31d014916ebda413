// Colours on the screen: a true-colour screen shows every palette entry at
// full 8 bits per component (what a snapshot holds is the palette itself);
// a 16-bit screen keeps the copier and its 16-bit surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "display_fixture.h"
#include "platform/video_canvas.h"
#include "player/display/display_blit.h"
#include "player/display/fades.h"
#include "player/display/screen.h"
#include "support/temp_dir.h"

namespace d = glint::player::display;
namespace p = glint::platform;
namespace h = glint::platform::headless;

namespace {

// Every component takes all 256 values: red rises, green falls, blue hops.
d::Rgb768 ramp() {
  d::Rgb768 pal{};
  for (int i = 0; i < 256; ++i) {
    pal[size_t(i) * 3] = uint8_t(i);
    pal[size_t(i) * 3 + 1] = uint8_t(255 - i);
    pal[size_t(i) * 3 + 2] = uint8_t(i * 37);
  }
  return pal;
}

class TrueColour : public glint::test::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    setenv("GLINT_SNAPSHOT_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("GLINT_SNAPSHOT_DIR");
    unsetenv("GLINT_HEADLESS_SCREEN");
    DisplayTest::TearDown();
  }
  // A 16 x 16 picture whose pixel (x, y) is entry 16y + x, shown at `scale`
  // times its size through the screen palette; returns the snapshot's pixels.
  std::string show_ramp(int scale) {
    d::Screen& s = d::screen();
    s.output_width = 16 * scale;
    s.output_height = 16 * scale;
    EXPECT_TRUE(d::screen_create(16, 16, 0, 0, 0, "ramp"));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) d::display_row(*s.display, y)[x] = uint8_t(16 * y + x);
    d::apply_screen_palette(ramp(), d::PaletteLocks{});
    d::display_blit(*s.display, 0, 0, 0, 0, 16, 16);
    p::video().snapshot(s.window);
    std::ifstream in(h::last_snapshot(), std::ios::binary);
    const std::string ppm{std::istreambuf_iterator<char>(in), {}};
    const std::string header =
        "P6\n" + std::to_string(16 * scale) + " " + std::to_string(16 * scale) + "\n255\n";
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    return ppm.substr(header.size());
  }
  glint::test::TempDir dir;
};

TEST_F(TrueColour, SnapshotHoldsThePaletteExactly) {
  for (const int scale : {1, 2}) {
    const std::string rgb = show_ramp(scale);
    ASSERT_EQ(rgb.size(), size_t(16 * scale) * size_t(16 * scale) * 3);
    EXPECT_EQ(d::display_description(*d::screen().display), "DIBSection");
    const d::Rgb768 pal = ramp();
    const int side = 16 * scale;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const size_t entry = size_t(16 * (y / scale) + x / scale);
        const size_t at = (size_t(y) * size_t(side) + size_t(x)) * 3;
        ASSERT_EQ(uint8_t(rgb[at]), pal[entry * 3]) << scale << "x entry " << entry;
        ASSERT_EQ(uint8_t(rgb[at + 1]), pal[entry * 3 + 1]) << scale << "x entry " << entry;
        ASSERT_EQ(uint8_t(rgb[at + 2]), pal[entry * 3 + 2]) << scale << "x entry " << entry;
      }
    d::screen_destroy();
  }
}

// The screen depth as the headless variable sets it decides the path.
TEST_F(TrueColour, SixteenBitScreenKeepsTheCopier) {
  for (const char* screen : {"640x480x16", "640x480x16,surface=555", "640x480x24"}) {
    setenv("GLINT_HEADLESS_SCREEN", screen, 1);
    h::reset_video_caps();
    const std::string rgb = show_ramp(1);
    const d::Display& display = *d::screen().display;
    const bool sixteen = std::string(screen).find("x16") != std::string::npos;
    EXPECT_EQ(display.copier != nullptr, sixteen) << screen;
    const std::string description = d::display_description(display);
    if (sixteen)
      EXPECT_EQ(description.rfind("DIBSection with accelerated blitting (16-bit 1x", 0), 0u)
          << description;
    else
      EXPECT_EQ(description, "DIBSection");
    const uint32_t format = display.surface_format;
    const d::Rgb768 pal = ramp();
    for (size_t entry = 0; entry < 256; ++entry) {
      const size_t at = entry * 3;  // pixel (entry % 16, entry / 16)
      const uint32_t got = uint32_t(uint8_t(rgb[at])) << 16 | uint32_t(uint8_t(rgb[at + 1])) << 8 |
                           uint8_t(rgb[at + 2]);
      const uint32_t r = pal[at], g = pal[at + 1], b = pal[at + 2];
      uint32_t want = r << 16 | g << 8 | b;
      if (sixteen) {
        const uint16_t packed = format == p::kSurface555
                                    ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                    : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        want = p::rgb_from_16(packed, format);
      }
      ASSERT_EQ(got, want) << screen << " entry " << entry;
    }
    d::screen_destroy();
  }
}

}  // namespace
