// The status service in a window of its own (ORX_STATUS=window on a
// display): the title, the status line and the fixed second line drawn with
// the built-in font on light grey, and one push button (Cancel, then Done).
// The window's close box and the button are close requests; questions and
// messages are message boxes owned by the window. Where the platform cannot
// show a message box (X without core fonts, SDL's dummy driver) a question
// is drawn in the window itself with its answer buttons, so it is still
// asked instead of silently taking its default (and the close box can
// still cancel).
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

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
  // A question drawn in the window: its answers (id, label, place), the
  // answers for Enter and Escape, and the one given (0: none yet).
  struct Answer {
    int id;
    const char* label;
    SDL_Rect rect;
  };
  std::string question;
  std::vector<Answer> answers;
  int enter_answer = 0, escape_answer = 0, answer = 0;
  int answer_down = 0;
  bool platform_boxes = true;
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
  // The status button, or a question's answer buttons in its place.
  std::vector<std::pair<SDL_Rect, std::string>> buttons;
  if (state.question.empty())
    buttons.push_back({state.button_rect, state.button});
  else
    for (const WindowState::Answer& a : state.answers) buttons.push_back({a.rect, a.label});
  for (const auto& [border, label] : buttons) {
    SDL_FillRect(canvas, &border, black);
    SDL_Rect inside{border.x + 1, border.y + 1, border.w - 2, border.h - 2};
    SDL_FillRect(canvas, &inside, face);
  }
  SDL_LockSurface(canvas);
  const int h = canvas->h, w = canvas->w;
  put_text(canvas, state.question.empty() ? state.line : state.question, w / 2, h * 8 / 27 - 12,
           black);
  put_text(canvas, state.second_line, w / 2, h * 11 / 12 - 12, black);
  for (const auto& [border, label] : buttons)
    put_text(canvas, label, border.x + border.w / 2, border.y + (border.h - 16) / 2, black);
  SDL_UnlockSurface(canvas);
  if (canvas != surface) {
    SDL_BlitSurface(canvas, nullptr, surface, nullptr);
    SDL_FreeSurface(canvas);
  }
  SDL_UpdateWindowSurface(state.window);
  state.last_draw = real_micros();
}

bool inside(const SDL_Rect& r, int x, int y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}
bool inside_button(int x, int y) { return inside(state.button_rect, x, y); }

// The answer button under (x, y); 0 when none.
int answer_at(int x, int y) {
  for (const WindowState::Answer& a : state.answers)
    if (inside(a.rect, x, y)) return a.id;
  return 0;
}

// The events while a question is drawn: a click on an answer, its first
// letter, Enter (the default) or Escape and the close box (No, or Cancel
// where there is one) answer it.
void pump_question(const SDL_Event& e, Uint32 id) {
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.windowID == id &&
       e.window.event == SDL_WINDOWEVENT_CLOSE))
    state.answer = state.escape_answer;
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID == id &&
      e.button.button == SDL_BUTTON_LEFT)
    state.answer_down = answer_at(e.button.x, e.button.y);
  if (e.type == SDL_MOUSEBUTTONUP && e.button.windowID == id &&
      e.button.button == SDL_BUTTON_LEFT) {
    const int under = answer_at(e.button.x, e.button.y);
    if (under && under == state.answer_down) state.answer = under;
    state.answer_down = 0;
  }
  if (e.type == SDL_KEYDOWN && e.key.windowID == id) {
    const SDL_Keycode key = e.key.keysym.sym;
    if (key == SDLK_RETURN) state.answer = state.enter_answer;
    if (key == SDLK_ESCAPE) state.answer = state.escape_answer;
    for (const WindowState::Answer& a : state.answers)
      if (key == SDL_Keycode(a.label[0] | 0x20)) state.answer = a.id;
  }
}

// Takes the window's events: the close box and button presses become close
// requests; exposure redraws.
void pump() {
  if (!state.window) return;
  const Uint32 id = SDL_GetWindowID(state.window);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == id &&
        e.window.event == SDL_WINDOWEVENT_EXPOSED)
      draw();
    if (!state.question.empty()) {
      pump_question(e, id);
      continue;
    }
    if (e.type == SDL_QUIT) state.close_requested = true;
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) state.close_requested = true;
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
  const bool platform_boxes = state.platform_boxes;
  state = WindowState{};
  state.platform_boxes = platform_boxes;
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

// Answer button `index` of `count`: side by side at the status button's
// height, centred.
SDL_Rect answer_place(int index, int count) {
  const int width = kWidth / 6, gap = kWidth / 24;
  const int left = (kWidth - count * width - (count - 1) * gap) / 2;
  return SDL_Rect{left + index * (width + gap), state.button_rect.y, width, state.button_rect.h};
}

// The question in the window, the answers as buttons where the status
// button was; waits for an answer (the window's events only).
int ask_in_window(const char* question, const SDL_MessageBoxButtonData* buttons, int count,
                  int enter_answer, int escape_answer) {
  state.question = cut_utf8(question && *question ? question : "?", 58);
  state.answers.clear();
  for (int k = 0; k < count; ++k)
    state.answers.push_back({buttons[k].buttonid, buttons[k].text, answer_place(k, count)});
  state.enter_answer = enter_answer;
  state.escape_answer = escape_answer;
  state.answer = state.answer_down = 0;
  draw();
  while (state.window && state.answer == 0) {
    SDL_WaitEventTimeout(nullptr, 100);
    pump();
  }
  const int answer = state.answer ? state.answer : escape_answer;
  state.question.clear();
  state.answers.clear();
  state.answer = 0;
  draw();
  return answer;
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
  if (state.platform_boxes && SDL_ShowMessageBox(&data, &pressed) == 0)
    return pressed > 0 ? pressed : preferred;
  if (!state.window) return preferred;
  return ask_in_window(question, buttons, count, preferred, three ? kIdCancel : kIdNo);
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
// Tests: questions drawn in the window, as where the platform has no boxes.
void use_platform_boxes(bool use) { state.platform_boxes = use; }
// Where answer button `index` of the question being asked is drawn (the
// status button's place and height, side by side).
SDL_Rect answer_rect(int index, int count) { return answer_place(index, count); }
}  // namespace status_window

}  // namespace glint::platform
