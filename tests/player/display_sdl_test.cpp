// The display on the SDL back-end, on SDL's dummy video driver when there is
// no desktop: a window opens, and pictures presented through mode 4 and
// through mode 5 (accelerated on a 16-bit desktop) read back right from the
// renderer.
#include <gtest/gtest.h>

#if defined(GLINT_HAVE_SDL)
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/video.h"
#include "player/display/display_blit.h"
#include "player/display/display_palette.h"
#include "player/display/screen.h"
#include "support/temp_dir.h"

namespace d = glint::player::display;
namespace p = glint::platform;

namespace {

class SdlDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
      // No desktop: SDL's dummy driver draws in memory just the same.
      setenv("SDL_VIDEODRIVER", "dummy", 0);
      setenv("DISPLAY", ":glint-test", 1);
      // With a display named SDL reaches for the session bus, whose
      // connection is never released; there is no bus to talk to here.
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
      fake_display_ = true;
    }
    if (!p::select_backend("sdl")) GTEST_SKIP() << "no SDL video here";
    d::screen() = d::Screen{};
  }
  void TearDown() override {
    d::screen_destroy();
    p::select_backend("headless");
    if (fake_display_) unsetenv("DISPLAY");
  }

  static std::vector<uint32_t> shown(p::WindowHandle window, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    EXPECT_TRUE(p::video().read_pixels(window, rgb.data(), rgb.size()));
    std::vector<uint32_t> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = uint32_t(rgb[i * 3]) << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    return out;
  }
  // Opens a 4 x 2 picture at twice its size, entries 1-3 red, green, blue,
  // and draws one pixel of each.
  static d::Display& open_and_draw(uint32_t flags) {
    d::Screen& s = d::screen();
    s.output_width = -2;
    s.output_height = -2;
    EXPECT_TRUE(d::screen_create(4, 2, 0, 0, flags, "glint sdl test"));
    d::Display& display = *s.display;
    d::Rgb768 pal{};
    pal[3] = 255, pal[7] = 255, pal[11] = 255;
    d::display_set_palette(display, pal.data(), 0);
    d::display_row(display, 0)[0] = 1;
    d::display_row(display, 0)[1] = 2;
    d::display_row(display, 1)[3] = 3;
    d::display_update_screen(display);
    d::display_blit(display, 0, 0, 0, 0, 4, 2);
    return display;
  }
  bool fake_display_ = false;
};

TEST_F(SdlDisplay, StandardDibs) {
  d::Display& display = open_and_draw(24);
  ASSERT_EQ(display.mode, 4);
  const auto px = shown(display.window, 8, 4);
  EXPECT_EQ(px[0], 0xFF0000u);
  EXPECT_EQ(px[1 * 8 + 1], 0xFF0000u);  // doubled
  EXPECT_EQ(px[2], 0x00FF00u);
  EXPECT_EQ(px[3 * 8 + 7], 0x0000FFu);
  EXPECT_EQ(px[3 * 8 + 0], 0u);
}

// A 16-bit desktop (a virtual X server at depth 16) takes the copier into the
// 16-bit surface; a true-colour one draws the palette's exact colours.
TEST_F(SdlDisplay, ModeFiveFollowsTheScreenDepth) {
  p::VideoCaps caps;
  p::video().capabilities(&caps);
  d::Display& display = open_and_draw(25);
  ASSERT_EQ(display.mode, 5);
  const auto px = shown(display.window, 8, 4);
  EXPECT_EQ(px[3 * 8 + 0], 0u);
  if (caps.bits_per_pixel > 16) {
    EXPECT_FALSE(display.copier);
    EXPECT_EQ(d::display_description(display), "DIBSection");
    EXPECT_EQ(px[0], 0xFF0000u);
    EXPECT_EQ(px[1 * 8 + 1], 0xFF0000u);
    EXPECT_EQ(px[2], 0x00FF00u);
    EXPECT_EQ(px[3 * 8 + 7], 0x0000FFu);
    return;
  }
  ASSERT_TRUE(display.copier) << caps.bits_per_pixel << " bits";
  EXPECT_EQ(
      d::display_description(display).rfind("DIBSection with accelerated blitting (16-bit 2x", 0),
      0u);
  EXPECT_EQ(px[0] & 0xF80000u, 0xF80000u);
  EXPECT_EQ(px[0] & 0x00FFFFu, 0u);
  EXPECT_EQ(px[1 * 8 + 1] & 0xF80000u, 0xF80000u);
  EXPECT_GE((px[2] >> 8) & 0xFF, 0xF8u);
  EXPECT_GE(px[3 * 8 + 7] & 0xFF, 0xF8u);
}

// What the X server shows on its whole screen, read by ImageMagick's
// `import` (empty when the tool or the server is missing).
struct ScreenImage {
  int width = 0, height = 0;
  std::string rgb;
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 |
           uint8_t(rgb[i + 2]);
  }
};

ScreenImage grab_screen(const glint::test::TempDir& dir) {
  ScreenImage image;
  const std::string path = dir.file("screen.ppm");
  const std::string command = "import -window root -depth 8 ppm:" + path + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int depth = 0;
  in >> magic >> image.width >> image.height >> depth;
  in.get();
  image.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (magic != "P6" || image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
    image = ScreenImage{};
  return image;
}

// SCREENSETTINGS 1 on a bare X server (no window manager to obey a
// full-screen request): the picture fills the screen as far as it can keep
// its shape, centred between black bars, whatever SDL believes the window is.
TEST_F(SdlDisplay, FullScreenShowsTheWholePictureLetterboxed) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") GTEST_SKIP() << "needs an X server";
  glint::test::TempDir dir;
  ASSERT_TRUE(d::screen_create(320, 240, 0, 0, 22, "full screen"));
  d::Display& display = *d::screen().display;
  ASSERT_EQ(display.mode, 1);
  // Four quadrants: red, green, blue, white; a yellow frame one pixel wide
  // (colours that a 16-bit screen shows exactly too).
  d::Rgb768 pal{};
  pal[3] = 255, pal[7] = 255, pal[11] = 255, pal[12] = pal[13] = pal[14] = 255;
  pal[15] = pal[16] = 255;
  d::display_set_palette(display, pal.data(), 0);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool edge = x == 0 || y == 0 || x == 319 || y == 239;
      d::display_row(display, y)[x] = uint8_t(edge ? 5 : 1 + (x >= 160) + 2 * (y >= 120));
    }
  d::display_update_screen(display);
  d::display_blit(display, 0, 0, 0, 0, 320, 240);
  // Let the server map and place the window, then draw once more.
  for (int i = 0; i < 20; ++i) {
    d::pump_messages();
    SDL_Delay(20);
  }
  d::display_blit(display, 0, 0, 0, 0, 320, 240);
  SDL_Delay(100);
  const ScreenImage screen = grab_screen(dir);
  if (screen.width == 0) GTEST_SKIP() << "ImageMagick's import could not read the screen";
  // The largest 4:3 picture the screen holds, centred.
  const int scale_w =
      screen.width * 240 <= screen.height * 320 ? screen.width : screen.height * 320 / 240;
  const int scale_h = scale_w * 240 / 320;
  const int left = (screen.width - scale_w) / 2, top = (screen.height - scale_h) / 2;
  auto inside = [&](double fx, double fy) {
    return screen.at(left + int(fx * scale_w), top + int(fy * scale_h));
  };
  EXPECT_EQ(inside(0.25, 0.25), 0xFF0000u) << screen.width << "x" << screen.height;
  EXPECT_EQ(inside(0.75, 0.25), 0x00FF00u);
  EXPECT_EQ(inside(0.25, 0.75), 0x0000FFu);
  EXPECT_EQ(inside(0.75, 0.75), 0xFFFFFFu);
  // The picture's own edges are on the screen, and outside them is black.
  EXPECT_EQ(screen.at(left + 1, top + 1), 0xFFFF00u);
  EXPECT_EQ(screen.at(left + scale_w - 2, top + scale_h - 2), 0xFFFF00u);
  if (top > 0) {
    EXPECT_EQ(screen.at(screen.width / 2, top / 2), 0u);
  }
  if (left > 0) {
    EXPECT_EQ(screen.at(left / 2, screen.height / 2), 0u);
  }
}

}  // namespace
#endif
