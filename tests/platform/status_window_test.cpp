// The status window on a display (run under a virtual X server): the lines
// and the button are drawn, the button and the close box are close
// requests, Done waits for the button, and questions are asked in the
// window where the platform has no message boxes.
#include <gtest/gtest.h>

#if defined(GLINT_HAVE_SDL)
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/status.h"

#include "platform/platform.h"

namespace glint::platform::status_window {
SDL_Rect button_rect();
SDL_Window* window();
void use_platform_boxes(bool use);
SDL_Rect answer_rect(int index, int count);
}  // namespace glint::platform::status_window

namespace p = glint::platform;

namespace {

void click(SDL_Window* window, int x, int y) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}

// Dark pixels in rows [top, bottom) of the window's surface.
int dark_pixels(SDL_Window* window, int top, int bottom) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return -1;
  int count = 0;
  SDL_LockSurface(s);
  for (int y = top; y < bottom && y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel,
                  static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                  s->format->BytesPerPixel);
      Uint8 r, g, b;
      SDL_GetRGB(pixel, s->format, &r, &g, &b);
      if (r < 64 && g < 64 && b < 64) ++count;
    }
  SDL_UnlockSurface(s);
  return count;
}

TEST(SdlStatus, LinesButtonAndCloseRequests) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  ASSERT_TRUE(p::select_status_driver("window"));
  const p::StatusDriver& d = p::status_driver();
  d.open("Converting", "clip.avi to clip.gnt");
  SDL_Window* window = p::status_window::window();
  ASSERT_NE(window, nullptr) << SDL_GetError();
  d.show_line("frame 10 of 300", true);
  // The status line near the top, the second line near the bottom, the
  // button between them: each has dark pixels, the gaps between have none.
  EXPECT_GT(dark_pixels(window, 28, 44), 20);
  EXPECT_GT(dark_pixels(window, 126, 142), 20);
  EXPECT_EQ(dark_pixels(window, 100, 120), 0);
  EXPECT_EQ(d.take_close_request(), p::CloseRequest::none);
  const SDL_Rect button = p::status_window::button_rect();
  click(window, button.x + button.w / 2, button.y + button.h / 2);
  EXPECT_EQ(d.take_close_request(), p::CloseRequest::ask);
  click(window, 5, 5);  // beside the button: nothing
  EXPECT_EQ(d.take_close_request(), p::CloseRequest::none);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&close);
  EXPECT_EQ(d.take_close_request(), p::CloseRequest::ask);
  // Done waits for the button: pressed already, it returns.
  click(window, button.x + 2, button.y + 2);
  d.wait_for_button("&Done");
  d.close();
  EXPECT_EQ(p::status_window::window(), nullptr);
}

void press(SDL_Window* window, SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(window);
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// Where the platform shows no message box (X without core fonts), a
// question is drawn in the status window and answered there: it never
// silently takes its default, and the close box answers it as Escape does.
TEST(SdlStatus, QuestionsAreAskedInTheWindowWithoutPlatformBoxes) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  ASSERT_TRUE(p::select_status_driver("window"));
  p::status_window::use_platform_boxes(false);
  const p::StatusDriver& d = p::status_driver();
  d.open("Converting", "clip.avi to clip.gnt");
  SDL_Window* window = p::status_window::window();
  ASSERT_NE(window, nullptr) << SDL_GetError();
  struct Case {
    const char* what;
    unsigned style;
    int expected;
  };
  const unsigned yes_no = p::kMbYesNo | p::kMbDefButton2;
  const Case cases[] = {
      {"key y", yes_no, p::kIdYes},
      {"click No", p::kMbYesNo, p::kIdNo},
      {"click Yes", yes_no, p::kIdYes},
      {"Enter", yes_no, p::kIdNo},
      {"Enter", p::kMbYesNo, p::kIdYes},
      {"close box", p::kMbYesNo, p::kIdNo},
      {"Escape", p::kMbYesNoCancel, p::kIdCancel},
      {"click Cancel", p::kMbYesNoCancel, p::kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", style " + std::to_string(c.style));
    const int count = (c.style & p::kMbButtonMask) == p::kMbYesNoCancel ? 3 : 2;
    const std::string what = c.what;
    if (what == "key y") press(window, SDLK_y);
    if (what == "Enter") press(window, SDLK_RETURN);
    if (what == "Escape") press(window, SDLK_ESCAPE);
    if (what.rfind("click", 0) == 0) {
      const int index = what == "click Yes" ? 0 : what == "click No" ? 1 : 2;
      const SDL_Rect r = p::status_window::answer_rect(index, count);
      click(window, r.x + r.w / 2, r.y + r.h / 2);
    }
    if (what == "close box") {
      SDL_Event close{};
      close.type = SDL_WINDOWEVENT;
      close.window.event = SDL_WINDOWEVENT_CLOSE;
      close.window.windowID = SDL_GetWindowID(window);
      SDL_PushEvent(&close);
    }
    EXPECT_EQ(d.ask("Converting", "Do you want to cancel?", c.style), c.expected);
    // The answer is not also a close request of the status window.
    EXPECT_EQ(d.take_close_request(), p::CloseRequest::none);
  }
  // Afterwards the status line and its button are back.
  d.show_line("frame 10 of 300", true);
  EXPECT_GT(dark_pixels(window, 28, 44), 20);
  d.close();
  p::status_window::use_platform_boxes(true);
}

}  // namespace
#endif
