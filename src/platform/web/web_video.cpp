// The web back-end's video service: each window is a <canvas>. The client
// area is kept in memory (video_canvas.h) and `present` puts the whole of
// it on the canvas with putImageData; the page scales the canvas by whole
// multiples without smoothing, so palette colours stay exact. Input comes
// from DOM events that the page queues (web_runtime.js, web_canvas.js).
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "platform/input_keys.h"
#include "platform/video_canvas.h"
#include "platform/video_drivers.h"
#include "platform/web/web_events.h"

namespace glint::platform {
namespace {

struct Window {
  unsigned style = 0;
  Rect place;
  bool visible = false;
  Canvas canvas;
  std::vector<uint8_t> rgba;  // what putImageData takes
};

struct State {
  WindowHandle next_handle = 1;
  std::map<WindowHandle, Window> windows;
  std::deque<Message> pending;
};

State& state() {
  static State s;
  return s;
}

Window* find(WindowHandle handle) {
  auto it = state().windows.find(handle);
  return it == state().windows.end() ? nullptr : &it->second;
}

// clang-format off
EM_JS(int, web_create_window, (unsigned handle, int w, int h, const char* title, int full),
      { return Module.GlintWeb.createWindow(handle, w, h, UTF8ToString(title), full !== 0); });
EM_JS(void, web_destroy_window, (unsigned handle), { Module.GlintWeb.destroyWindow(handle); });
EM_JS(void, web_resize_window, (unsigned handle, int w, int h),
      { Module.GlintWeb.resizeWindow(handle, w, h); });
EM_JS(void, web_set_title, (const char* title), { document.title = UTF8ToString(title); });
EM_JS(void, web_put, (unsigned handle, const uint8_t* rgba, int w, int h),
      { Module.GlintWeb.put(handle, HEAPU8, rgba, w, h); });
EM_JS(int, web_screen_width, (), { return Math.max(320, window.screen.width | 0); });
EM_JS(int, web_screen_height, (), { return Math.max(200, window.screen.height | 0); });
// clang-format on

void get_caps(VideoCaps* out) {
  *out = VideoCaps{};
  out->screen_width = web_screen_width();
  out->screen_height = web_screen_height();
  out->bits_per_pixel = 32;
  out->surface_format = kSurface565;
  out->full_screen = true;  // the page's stage, through the browser's full-screen call
  out->can_change_resolution = false;
  out->has_mouse = true;
  out->pointer_over_surface = false;
}

WindowHandle create_window(const char* title, int32_t x, int32_t y, int32_t w, int32_t h,
                           unsigned style) {
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return 0;
  const WindowHandle handle = state().next_handle++;
  if (!web_create_window(handle, w, h, title ? title : "", (style & kStyleFullScreen) ? 1 : 0))
    return 0;
  Window window;
  window.style = style;
  window.place = Rect{x == -1 ? 0 : x, y == -1 ? 0 : y, w, h};
  canvas_resize(window.canvas, w, h);
  state().windows.emplace(handle, std::move(window));
  return handle;
}

void destroy_window(WindowHandle handle) {
  if (!find(handle)) return;
  web_destroy_window(handle);
  state().windows.erase(handle);
  auto& pending = state().pending;
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [handle](const Message& m) { return m.window == handle; }),
                pending.end());
}

void set_title(WindowHandle handle, const char* title) {
  if (find(handle)) web_set_title(title ? title : "");
}

void place_window(WindowHandle handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  Window* window = find(handle);
  if (!window) return;
  window->place.x = x;
  window->place.y = y;
  if (w > 0 && h > 0 && w <= 16384 && h <= 16384 &&
      (w != window->canvas.width || h != window->canvas.height)) {
    canvas_resize(window->canvas, w, h);
    web_resize_window(handle, w, h);
  }
  window->place.w = window->canvas.width;
  window->place.h = window->canvas.height;
}

bool client_rect(WindowHandle handle, Rect* out) {
  const Window* window = find(handle);
  if (!window) return false;
  *out = window->place;
  return true;
}

void show_window(WindowHandle handle, int how) {
  if (Window* window = find(handle)) window->visible = how != kShowHidden && how != kShowMinimized;
}

// clang-format off
EM_JS(int, web_page_focused, (), { return document.hasFocus() ? 1 : 0; });
// clang-format on

bool has_focus(WindowHandle handle) { return find(handle) && web_page_focused(); }

bool is_visible(WindowHandle handle) {
  const Window* window = find(handle);
  return window && window->visible;
}

void present8(WindowHandle handle, const Picture8& picture, Rect src, Rect dst, Rect clip,
              const uint8_t* palette) {
  if (Window* window = find(handle))
    canvas_present8(window->canvas, picture, src, dst, clip, palette);
}

void fill_black(WindowHandle handle, Rect area) {
  if (Window* window = find(handle)) canvas_fill_black(window->canvas, area);
}

bool lock_surface(WindowHandle handle, Surface* out) {
  Window* window = find(handle);
  if (!window) return false;
  *out = canvas_surface(window->canvas, kSurface565);
  return true;
}

void unlock_surface(WindowHandle handle, Rect dirty) {
  if (Window* window = find(handle)) canvas_surface_to_rgb(window->canvas, dirty);
}

// The canvas's 0x00RRGGBB pixels as the RGBA bytes of an ImageData.
void present(WindowHandle handle) {
  Window* window = find(handle);
  if (!window) return;
  const Canvas& c = window->canvas;
  const size_t count = size_t(c.width) * size_t(c.height);
  window->rgba.resize(count * 4);
  uint8_t* out = window->rgba.data();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = c.rgb[i];
    out[i * 4 + 0] = uint8_t(p >> 16);
    out[i * 4 + 1] = uint8_t(p >> 8);
    out[i * 4 + 2] = uint8_t(p);
    out[i * 4 + 3] = 255;
  }
  web_put(handle, out, c.width, c.height);
}

bool poll_message(Message* out) {
  auto& pending = state().pending;
  if (pending.empty()) {
    std::vector<Message> messages;
    while (messages.empty() && take_web_event(messages)) {
    }
    for (Message& m : messages)
      if (find(m.window)) pending.push_back(m);
  }
  if (pending.empty()) return false;
  *out = pending.front();
  pending.pop_front();
  return true;
}

bool read_pixels(WindowHandle handle, uint8_t* rgb, uint64_t capacity) {
  const Window* window = find(handle);
  if (!window || !rgb || capacity < uint64_t(window->canvas.rgb.size()) * 3) return false;
  canvas_read_rgb(window->canvas, rgb);
  return true;
}

// The desktop is not the page's to change; putting it back always succeeds.
bool set_resolution(int32_t width, int32_t height) { return width == 0 && height == 0; }

void snapshot(WindowHandle) {}

bool pointer_position(WindowHandle handle, int32_t* x, int32_t* y) {
  const Window* window = find(handle);
  if (!window) return false;
  return web_pointer(handle, window->canvas.width, window->canvas.height, x, y);
}

// A page cannot move the system pointer; the player's own pointer follows
// the mouse messages, so nothing is lost but the jump itself.
void warp_pointer(WindowHandle, int32_t, int32_t) {}

// A person may always press something yet.
bool input_ended() { return false; }

// clang-format off
EM_ASYNC_JS(int, web_wait_event, (unsigned timeout_ms),
            { return await Module.GlintWeb.waitEvent(timeout_ms); });
// clang-format on

// The page's turn: the browser runs its events and timers until one of the
// page's input events comes or the time-out passes.
bool wait_for_message(uint32_t timeout_ms) {
  if (!state().pending.empty()) return true;
  return web_wait_event(std::min<uint32_t>(timeout_ms, 0x7fffffff)) != 0;
}

}  // namespace

const VideoDriver web_video{
    get_caps,         create_window, destroy_window, set_title,       place_window,   client_rect,
    show_window,      has_focus,     is_visible,     present8,        fill_black,     lock_surface,
    unlock_surface,   present,       poll_message,   read_pixels,     set_resolution, snapshot,
    pointer_position, warp_pointer,  input_ended,    wait_for_message};

}  // namespace glint::platform
