// The status service in a window of its own (ORX_STATUS=window on a
// display): the title, the status line and the fixed second line drawn with
// the built-in font on light grey, and one push button (Cancel, then Done).
// The window's close box and the button are close requests; questions and
// messages are message boxes owned by the window.
#include <SDL.h>

#include <algorithm>
#include <string>

#include "platform/backends.h"
#include "platform/font_builtin.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace glint::platform {

bool sdl_display_ready();  // sdl.cpp

namespace {

constexpr int kWidth = 480, kHeight = 150;
constexpr uint64_t kRedrawMicros = 100000;

struct WindowState {
  SDL_Window* window = nullptr;
  std::string title, second_line, line, button = "&Cancel";
  SDL_Rect button_rect{kWidth * 7 / 16, kHeight * 8 / 21, kWidth / 8, kHeight / 5};
  bool close_requested = false;
  bool button_down = false;
  uint64_t last_draw = 0;
} state;

void put_text(SDL_Surface* surface, const std::string& text, int centre_x, int top, Uint32 colour) {
  // '&' marks the button's mnemonic and is not drawn.
  std::string shown;
  for (char c : text)
    if (c != '&') shown += c;
  const int width = int(shown.size()) * 8;
  int x = centre_x - width / 2;
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  for (unsigned char c : shown) {
    const int code = c < kBuiltinFirst || c > kBuiltinLast ? '?' : c;
    const uint8_t* glyph = kBuiltinFontBits.data() + size_t(code - kBuiltinFirst) * 16;
    for (int row = 0; row < 16; ++row) {
      const int y = top + row;
      if (y < 0 || y >= surface->h) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int px = x + bit;
        if (px < 0 || px >= surface->w || !(glyph[row] & (0x80 >> bit))) continue;
        auto* p = reinterpret_cast<Uint32*>(pixels + size_t(y) * size_t(surface->pitch)) + px;
        *p = colour;
      }
    }
    x += 8;
  }
}

void draw() {
  if (!state.window) return;
  SDL_Surface* surface = SDL_GetWindowSurface(state.window);
  if (!surface) return;
  SDL_Surface* canvas =
      surface->format->BytesPerPixel == 4
          ? surface
          : SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
  if (!canvas) return;
  SDL_LockSurface(canvas);
  const Uint32 grey = SDL_MapRGB(canvas->format, 192, 192, 192);
  const Uint32 black = SDL_MapRGB(canvas->format, 0, 0, 0);
  const Uint32 face = SDL_MapRGB(canvas->format, 212, 208, 200);
  SDL_UnlockSurface(canvas);
  SDL_FillRect(canvas, nullptr, grey);
  SDL_Rect border = state.button_rect;
  SDL_FillRect(canvas, &border, black);
  SDL_Rect inside{border.x + 1, border.y + 1, border.w - 2, border.h - 2};
  SDL_FillRect(canvas, &inside, face);
  SDL_LockSurface(canvas);
  const int h = canvas->h, w = canvas->w;
  put_text(canvas, state.line, w / 2, h * 8 / 27 - 12, black);
  put_text(canvas, state.second_line, w / 2, h * 11 / 12 - 12, black);
  put_text(canvas, state.button, border.x + border.w / 2, border.y + (border.h - 16) / 2, black);
  SDL_UnlockSurface(canvas);
  if (canvas != surface) {
    SDL_BlitSurface(canvas, nullptr, surface, nullptr);
    SDL_FreeSurface(canvas);
  }
  SDL_UpdateWindowSurface(state.window);
  state.last_draw = real_micros();
}

bool inside_button(int x, int y) {
  const SDL_Rect& r = state.button_rect;
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Takes the window's events: the close box and button presses become close
// requests; exposure redraws.
void pump() {
  if (!state.window) return;
  const Uint32 id = SDL_GetWindowID(state.window);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) state.close_requested = true;
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) state.close_requested = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) draw();
    }
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID == id &&
        e.button.button == SDL_BUTTON_LEFT)
      state.button_down = inside_button(e.button.x, e.button.y);
    if (e.type == SDL_MOUSEBUTTONUP && e.button.windowID == id &&
        e.button.button == SDL_BUTTON_LEFT) {
      if (state.button_down && inside_button(e.button.x, e.button.y)) state.close_requested = true;
      state.button_down = false;
    }
    if (e.type == SDL_KEYDOWN && e.key.windowID == id &&
        (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_ESCAPE))
      state.close_requested = true;  // the button has the focus
  }
}

void open(const char* title, const char* second_line) {
  state = WindowState{};
  state.title = title ? title : "";
  state.second_line = cut_utf8(second_line ? second_line : "", 95);
  if (!sdl_display_ready()) return;
  state.window = SDL_CreateWindow(state.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
  draw();
  pump();
}

void show_line(const char* line, bool final) {
  state.line = cut_utf8(line ? line : "", 95);
  pump();
  if (final || real_micros() - state.last_draw >= kRedrawMicros) draw();
}

int ask(const char* caption, const char* question, unsigned style) {
  const bool three = (style & kMbButtonMask) == kMbYesNoCancel;
  const int preferred = default_answer(style);
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  auto add = [&](int id, const char* label) {
    Uint32 flags = id == preferred ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    if (id == (three ? kIdCancel : kIdNo)) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[count++] = SDL_MessageBoxButtonData{flags, id, label};
  };
  add(kIdYes, "Yes");
  add(kIdNo, "No");
  if (three) add(kIdCancel, "Cancel");
  SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION,
                          state.window,
                          caption ? caption : "",
                          question ? question : "",
                          count,
                          buttons,
                          nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed <= 0) return preferred;
  return pressed;
}

void message(const char* caption, const char* text, bool error) {
  SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION,
                           caption ? caption : "", text ? text : "", state.window);
}

CloseRequest take_close_request() {
  pump();
  if (!state.close_requested) return CloseRequest::none;
  state.close_requested = false;
  return CloseRequest::ask;
}

void wait_for_button(const char* text) {
  state.button = text ? text : "";
  draw();
  state.close_requested = false;
  while (state.window && !state.close_requested) {
    SDL_WaitEventTimeout(nullptr, 100);
    pump();
  }
  state.close_requested = false;
}

void close() {
  if (state.window) SDL_DestroyWindow(state.window);
  state.window = nullptr;
}

}  // namespace

const StatusDriver window_status{"window",        open, show_line, ask, message, take_close_request,
                                 wait_for_button, close};

namespace status_window {
SDL_Rect button_rect() { return state.button_rect; }
SDL_Window* window() { return state.window; }
}  // namespace status_window

}  // namespace glint::platform
