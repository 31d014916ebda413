// The SDL2 video service: one SDL window and renderer per window. The
// client area is kept in memory (video_canvas.h) and uploaded to a streaming
// texture: 32-bit for pictures presented through a palette, RGB565 for the
// 16-bit surface that accelerated copies write into. Drawing only updates
// the textures; `present` puts them on the screen.
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <string>

#include "platform/input_keys.h"
#include "platform/video_canvas.h"
#include "platform/video_drivers.h"

namespace glint::platform {
namespace {

// One entry per open window. The canvas holds the 32-bit picture and the 16-bit surface, and the
// two streaming textures mirror them. `showing_surface` picks which texture `render` copies.
// `texture32_stale` makes the next `upload32` send the whole canvas instead of only its rectangle.
struct Window {
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture32 = nullptr;
  SDL_Texture* texture16 = nullptr;
  bool showing_surface = false;  // the 16-bit texture is what is shown
  bool texture32_stale = false;  // the 32-bit texture misses surface writes
  unsigned style = 0;
  Canvas canvas;
};

// Handles start at 1, so 0 can mean failure or no window: `create_window` returns it on failure
// and `handle_of` returns it for an unknown SDL window. `pending` holds translated messages,
// oldest first, for `poll_message`.
struct State {
  WindowHandle next_handle = 1;
  std::map<WindowHandle, Window> windows;
  std::deque<Message> pending;
};

// A function-local static, so there is one State for the process, built on first use.
State& state() {
  static State s;
  return s;
}

// The pointer is into the map. Inserting other handles leaves it valid, but erasing this handle
// does not, so callers must not hold it across `destroy_window`.
Window* find(WindowHandle handle) {
  auto it = state().windows.find(handle);
  return it == state().windows.end() ? nullptr : &it->second;
}

// A linear search over every window, comparing SDL window IDs. It returns 0 for events from a
// window that is no longer in the map.
WindowHandle handle_of(Uint32 sdl_id) {
  for (auto& [handle, w] : state().windows)
    if (SDL_GetWindowID(w.sdl) == sdl_id) return handle;
  return 0;
}

// Resetting both pointers lets `ensure_textures` build new textures at the next canvas size.
// Callers drop the textures before the renderer that owns them goes away.
void drop_textures(Window& w) {
  if (w.texture32) SDL_DestroyTexture(w.texture32);
  if (w.texture16) SDL_DestroyTexture(w.texture16);
  w.texture32 = w.texture16 = nullptr;
}

// Textures are made lazily at the canvas size. It is false for an empty canvas or if either
// creation fails; a texture that did get made is kept and reused on the next call.
bool ensure_textures(Window& w) {
  if (w.canvas.width <= 0 || w.canvas.height <= 0) return false;
  if (!w.texture32)
    w.texture32 = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    w.canvas.width, w.canvas.height);
  if (!w.texture16)
    w.texture16 = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                    w.canvas.width, w.canvas.height);
  return w.texture32 && w.texture16;
}

// Clearing to opaque black first keeps the letterbox bars of a full-screen window black. The null
// rectangles stretch the chosen texture over the whole target, which is the logical size in full
// screen.
void render(Window& w) {
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.showing_surface ? w.texture16 : w.texture32, nullptr, nullptr);
}

// The source pointer counts pixels, not bytes: with a 640-wide canvas and r at (10, 2), it starts
// 2*640+10 = 1290 pixels in, and each row is 640*4 bytes. An empty rectangle uploads nothing but
// still switches the display back to the 32-bit texture.
void upload32(Window& w, Rect r) {
  if (!ensure_textures(w)) return;
  if (w.texture32_stale) {
    // Surface drawing left this texture behind the canvas, so the first 32-bit upload afterwards
    // resends everything once.
    r = Rect{0, 0, w.canvas.width, w.canvas.height};
    w.texture32_stale = false;
  }
  if (r.w > 0 && r.h > 0) {
    const SDL_Rect area{r.x, r.y, r.w, r.h};
    SDL_UpdateTexture(w.texture32, &area,
                      w.canvas.rgb.data() + size_t(r.y) * size_t(w.canvas.width) + size_t(r.x),
                      w.canvas.width * 4);
  }
  w.showing_surface = false;
}

void get_caps(VideoCaps* out) {
  *out = VideoCaps{};
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    out->screen_width = mode.w;
    out->screen_height = mode.h;
    // Deeper modes are reported as 32: a 24-bit desktop reads as 32, and 16 stays 16. If the mode
    // query fails, size and depth keep the VideoCaps defaults.
    const int bits = int(SDL_BITSPERPIXEL(mode.format));
    out->bits_per_pixel = bits > 16 ? 32 : bits;
  }
  out->reserved_colours = 0;  // SDL keeps no colours of its own
  out->surface_format = kSurface565;
  out->full_screen = true;
  out->has_mouse = true;
  out->pointer_over_surface = false;  // the pointer is drawn by the window system, over the texture
}

// A window over the whole screen. It is made at the screen's place and size
// before it asks for full screen, so that where no window manager carries
// out that request (a bare X server) the window already covers the screen
// and SDL's idea of its size is the true one. Null when the screen cannot be
// covered.
SDL_Window* create_full_screen(const char* title, Uint32 flags) {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return nullptr;
  SDL_Window* window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                                        flags | SDL_WINDOW_BORDERLESS);
  if (!window) return nullptr;
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_DestroyWindow(window);
    return nullptr;
  }
  return window;
}

WindowHandle create_window(const char* title, int32_t x, int32_t y, int32_t w, int32_t h,
                           unsigned style) {
  // Sizes must lie from 1 to 16384 on each side; anything else creates nothing and returns 0.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return 0;
  // The window starts hidden, and `show_window` shows it.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!(style & kStyleCaption)) flags |= SDL_WINDOW_BORDERLESS;
  if (style & kStyleTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // An x or y of -1 centres the window on that axis.
  int px = x == -1 ? int(SDL_WINDOWPOS_CENTERED) : x;
  int py = y == -1 ? int(SDL_WINDOWPOS_CENTERED) : y;
  Window window;
  window.style = style;
  if (style & kStyleFullScreen) {
    window.sdl = create_full_screen(title ? title : "", flags);
    // The screen cannot be covered: the picture at its own size, centred.
    if (!window.sdl) {
      // Clearing the flag makes `place_window`, `read_pixels` and the pointer functions treat this
      // window as an ordinary one from here on.
      window.style &= ~kStyleFullScreen;
      px = py = int(SDL_WINDOWPOS_CENTERED);
    }
  }
  if (!window.sdl) window.sdl = SDL_CreateWindow(title ? title : "", px, py, w, h, flags);
  if (!window.sdl) return 0;
  window.renderer = SDL_CreateRenderer(window.sdl, -1, 0);
  // The first renderer SDL offers is tried, then software rendering as a fallback.
  if (!window.renderer) window.renderer = SDL_CreateRenderer(window.sdl, -1, SDL_RENDERER_SOFTWARE);
  if (!window.renderer) {
    SDL_DestroyWindow(window.sdl);
    return 0;
  }
  // Full-screen pictures keep their own size, letterboxed on the screen.
  if (window.style & kStyleFullScreen) SDL_RenderSetLogicalSize(window.renderer, w, h);
  // No textures are made here; the first drawing call or `present` creates them at this canvas
  // size.
  canvas_resize(window.canvas, w, h);
  SDL_StartTextInput();
  // The player draws its own pointer; the system's stays hidden over the window.
  SDL_ShowCursor(SDL_DISABLE);
  // A handle is taken only after every step succeeded, so failed creations use none.
  const WindowHandle handle = state().next_handle++;
  state().windows.emplace(handle, window);
  return handle;
}

// Teardown runs textures, then renderer, then window, because the textures belong to the renderer.
// Queued messages for this handle are removed, so `poll_message` never returns a window that is
// gone. `w` is invalid after the erase, so only `handle` is used there.
void destroy_window(WindowHandle handle) {
  Window* w = find(handle);
  if (!w) return;
  drop_textures(*w);
  SDL_DestroyRenderer(w->renderer);
  SDL_DestroyWindow(w->sdl);
  state().windows.erase(handle);
  if (state().windows.empty()) SDL_ShowCursor(SDL_ENABLE);
  auto& pending = state().pending;
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [handle](const Message& m) { return m.window == handle; }),
                pending.end());
}

void set_title(WindowHandle handle, const char* title) {
  if (Window* w = find(handle)) SDL_SetWindowTitle(w->sdl, title ? title : "");
}

void place_window(WindowHandle handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  Window* w = find(handle);
  if (!w) return;
  // A full-screen window keeps its place; only a windowed one moves.
  if (!(w->style & kStyleFullScreen)) SDL_SetWindowPosition(w->sdl, x, y);
  // The size changes only when it is in range and differs from the canvas. An out-of-range size is
  // ignored, though the move above still happens.
  if (width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
      (width != w->canvas.width || height != w->canvas.height)) {
    // In full screen the picture's logical size changes and the window stays covering the screen.
    if (w->style & kStyleFullScreen)
      SDL_RenderSetLogicalSize(w->renderer, width, height);
    else
      SDL_SetWindowSize(w->sdl, width, height);
    // Dropping the textures before resizing the canvas makes the next upload recreate them at the
    // new size.
    drop_textures(*w);
    canvas_resize(w->canvas, width, height);
  }
}

bool client_rect(WindowHandle handle, Rect* out) {
  Window* w = find(handle);
  if (!w) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  *out = Rect{x, y, w->canvas.width, w->canvas.height};
  return true;
}

void show_window(WindowHandle handle, int how) {
  Window* w = find(handle);
  if (!w) return;
  switch (how) {
    case kShowNormal:
      SDL_ShowWindow(w->sdl);
      SDL_RaiseWindow(w->sdl);
      break;
    case kShowMinimized:
      SDL_MinimizeWindow(w->sdl);
      break;
    case kShowRestore:
      SDL_RestoreWindow(w->sdl);
      break;
    // Any value other than the three named ones hides the window.
    default:
      SDL_HideWindow(w->sdl);
      break;
  }
}

bool has_focus(WindowHandle handle) {
  const Window* w = find(handle);
  return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS);
}

bool is_visible(WindowHandle handle) {
  const Window* w = find(handle);
  if (!w) return false;
  const Uint32 flags = SDL_GetWindowFlags(w->sdl);
  // Visible means shown, and neither minimized nor hidden.
  return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

void present8(WindowHandle handle, const Picture8& picture, Rect src, Rect dst, Rect clip,
              const uint8_t* palette) {
  Window* w = find(handle);
  if (!w) return;
  // `canvas_present8` gives the canvas area it changed, and only that area is uploaded, unless the
  // 32-bit texture is stale.
  upload32(*w, canvas_present8(w->canvas, picture, src, dst, clip, palette));
}

// Sends a rectangle of the 16-bit surface to its texture.
void upload16(Window& w, const Rect& r) {
  // The caller ensures the textures exist and the rectangle is not empty. Each row is width*2
  // bytes, for RGB565.
  const SDL_Rect rect{r.x, r.y, r.w, r.h};
  SDL_UpdateTexture(w.texture16, &rect,
                    w.canvas.surface.data() + size_t(r.y) * size_t(w.canvas.width) + size_t(r.x),
                    w.canvas.width * 2);
}

void fill_black(WindowHandle handle, Rect area) {
  Window* w = find(handle);
  if (!w) return;
  canvas_fill_black(w->canvas, area);
  const Rect r = clip_rect(area, w->canvas.width, w->canvas.height);
  // While the 32-bit picture is shown, the cleared area goes to that texture like any other 32-bit
  // drawing.
  if (!w->showing_surface) {
    upload32(*w, r);
    return;
  }
  // While the surface is shown, only the 16-bit texture gets the cleared area, and the 32-bit one
  // is marked for a full upload.
  if (r.w > 0 && r.h > 0 && ensure_textures(*w)) upload16(*w, r);
  w->texture32_stale = true;
}

bool lock_surface(WindowHandle handle, Surface* out) {
  Window* w = find(handle);
  // This fails when the textures cannot be made, so nothing is drawn into a surface that could
  // never be shown.
  if (!w || !ensure_textures(*w)) return false;
  *out = canvas_surface(w->canvas, kSurface565);
  return true;
}

void unlock_surface(WindowHandle handle, Rect dirty) {
  Window* w = find(handle);
  if (!w || !ensure_textures(*w)) return;
  // Switching from the 32-bit picture: the texture's old contents are
  // undefined, so the whole surface goes up once.
  const Rect r = canvas_surface_to_rgb(
      w->canvas, w->showing_surface ? dirty : Rect{0, 0, w->canvas.width, w->canvas.height});
  // The rectangle `canvas_surface_to_rgb` returns is the one uploaded.
  if (r.w > 0 && r.h > 0) upload16(*w, r);
  w->showing_surface = true;
  // Surface writes never reach the 32-bit texture, so its next upload must be a full one.
  w->texture32_stale = true;
}

// The textures hold everything drawn so far; the screen gets it in one go.
void present(WindowHandle handle) {
  Window* w = find(handle);
  // Nothing is presented while the textures cannot be made, for example with an empty canvas.
  if (!w || !ensure_textures(*w)) return;
  render(*w);
  SDL_RenderPresent(w->renderer);
}

uint32_t virtual_key(SDL_Keycode key) {
  // Letters map to upper-case ASCII codes: SDLK_c gives 'A'+2 = 'C'. Digits map to '0' to '9', and
  // F1 to F12 follow on from kVkF1.
  if (key >= SDLK_a && key <= SDLK_z) return uint32_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint32_t('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return kVkF1 + uint32_t(key - SDLK_F1);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kVkReturn;
    case SDLK_ESCAPE:
      return kVkEscape;
    case SDLK_BACKSPACE:
      return kVkBack;
    case SDLK_TAB:
      return kVkTab;
    case SDLK_SPACE:
      return kVkSpace;
    case SDLK_PAGEUP:
      return kVkPrior;
    case SDLK_PAGEDOWN:
      return kVkNext;
    case SDLK_END:
      return kVkEnd;
    case SDLK_HOME:
      return kVkHome;
    case SDLK_LEFT:
      return kVkLeft;
    case SDLK_UP:
      return kVkUp;
    case SDLK_RIGHT:
      return kVkRight;
    case SDLK_DOWN:
      return kVkDown;
    case SDLK_INSERT:
      return kVkInsert;
    case SDLK_DELETE:
      return kVkDelete;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT:
      return kVkMenu;
    // Keys without a code give 0, and `translate` drops them.
    default:
      return 0;
  }
}

uint32_t modifiers_of(Uint16 mod) {
  uint32_t m = 0;
  // KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the left and the right key.
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModControl;
  if (mod & KMOD_ALT) m |= kModAlt;
  return m;
}

uint32_t buttons_now() {
  const Uint32 b = SDL_GetMouseState(nullptr, nullptr);
  // Only the left and right buttons are reported.
  return (b & SDL_BUTTON_LMASK ? kModLeftButton : 0) | (b & SDL_BUTTON_RMASK ? kModRightButton : 0);
}

// Each SDL event becomes zero or more Messages appended to the pending queue. A key down can add
// two: the key and then its character. Events from windows not in the map are dropped.
void translate(const SDL_Event& e) {
  auto& out = state().pending;
  switch (e.type) {
    case SDL_QUIT:
      // Quit belongs to no window, so it carries handle 0.
      out.push_back(Message{0, kWmQuit, 0, 0, 0, 0});
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const WindowHandle window = handle_of(e.key.windowID);
      const uint32_t vk = virtual_key(e.key.keysym.sym);
      if (!window || !vk) break;
      const uint32_t m = modifiers_of(e.key.keysym.mod);
      // Alt held, or F10 on its own, turns the key messages into their system variants.
      const bool system = (m & kModAlt) || vk == kVkF10;
      if (e.type == SDL_KEYUP) {
        out.push_back(Message{window, system ? kWmSysKeyUp : kWmKeyUp, vk, 0, 0, m});
        break;
      }
      out.push_back(Message{window, system ? kWmSysKeyDown : kWmKeyDown, vk, 0, 0, m});
      // Printable characters come as text input; control characters do not.
      const int c = key_character(vk, m, false);
      if (c >= 0) out.push_back(Message{window, kWmChar, uint32_t(c), 0, 0, m});
      break;
    }
    case SDL_TEXTINPUT: {
      const WindowHandle window = handle_of(e.text.windowID);
      if (!window) break;
      std::vector<Message> chars;
      // Text events carry no modifiers, so the current keyboard state is read instead.
      text_messages(window, e.text.text, modifiers_of(SDL_GetModState()), chars);
      out.insert(out.end(), chars.begin(), chars.end());
      break;
    }
    case SDL_MOUSEMOTION: {
      const WindowHandle window = handle_of(e.motion.windowID);
      if (window)
        out.push_back(
            Message{window, kWmMouseMove, buttons_now(), e.motion.x, e.motion.y, buttons_now()});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const WindowHandle window = handle_of(e.button.windowID);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      if (e.button.button == SDL_BUTTON_LEFT) message = down ? kWmLButtonDown : kWmLButtonUp;
      // Any other button leaves `message` at 0 and is dropped.
      if (e.button.button == SDL_BUTTON_RIGHT) message = down ? kWmRButtonDown : kWmRButtonUp;
      if (window && message)
        out.push_back(
            Message{window, message, buttons_now(), e.button.x, e.button.y, buttons_now()});
      break;
    }
    case SDL_WINDOWEVENT: {
      const WindowHandle window = handle_of(e.window.windowID);
      if (!window) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.push_back(Message{window, kWmSetFocus, 0, 0, 0, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.push_back(Message{window, kWmKillFocus, 0, 0, 0, 0});
          break;
        case SDL_WINDOWEVENT_CLOSE:
          out.push_back(Message{window, kWmClose, 0, 0, 0, 0});
          break;
        case SDL_WINDOWEVENT_LEAVE:
          out.push_back(Message{window, kWmMouseLeave, 0, 0, 0, 0});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          out.push_back(Message{window, kWmPaint, 0, 0, 0, 0});
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          out.push_back(Message{window, kWmSysCommand, kScMinimize, 0, 0, 0});
          break;
        case SDL_WINDOWEVENT_RESTORED:
          out.push_back(Message{window, kWmSysCommand, kScRestore, 0, 0, 0});
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

bool poll_message(Message* out) {
  auto& pending = state().pending;
  SDL_Event e;
  while (pending.empty() && SDL_PollEvent(&e)) translate(e);
  if (pending.empty()) return false;
  *out = pending.front();
  pending.pop_front();
  return true;
}

bool read_pixels(WindowHandle handle, uint8_t* rgb, uint64_t capacity) {
  Window* w = find(handle);
  // The buffer needs 3 bytes per canvas pixel: a 640x480 canvas needs 921600 bytes.
  if (!w || !rgb || capacity < uint64_t(w->canvas.rgb.size()) * 3) return false;
  int out_w = 0, out_h = 0;
  // The renderer is read back only for a windowed window whose output matches the canvas size.
  // Otherwise, or if the read fails, the canvas copy is returned.
  if (!(w->style & kStyleFullScreen) && ensure_textures(*w) &&
      SDL_GetRendererOutputSize(w->renderer, &out_w, &out_h) == 0 && out_w == w->canvas.width &&
      out_h == w->canvas.height) {
    // Read what the renderer draws, not our own copy of it.
    render(*w);
    if (SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb,
                             w->canvas.width * 3) == 0)
      return true;
  }
  canvas_read_rgb(w->canvas, rgb);
  return true;
}

// The desktop is not ours to change; putting it back always succeeds.
bool set_resolution(int32_t width, int32_t height) { return width == 0 && height == 0; }

// It does nothing for SDL windows.
void snapshot(WindowHandle) {}

// A full-screen window letterboxes its picture: window pixels are mapped to
// the picture's (logical) coordinates.
bool pointer_position(WindowHandle handle, int32_t* x, int32_t* y) {
  Window* w = find(handle);
  // A position is given only while the pointer is over this very window.
  if (!w || SDL_GetMouseFocus() != w->sdl) return false;
  int mx = 0, my = 0;
  SDL_GetMouseState(&mx, &my);
  int out_x = mx, out_y = my;
#if SDL_VERSION_ATLEAST(2, 0, 18)
  if (w->style & kStyleFullScreen) {
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(w->renderer, mx, my, &lx, &ly);
    // Logical coordinates are truncated toward zero.
    out_x = int(lx);
    out_y = int(ly);
  }
#endif
  // Points outside the picture, including the letterbox bars, give false.
  if (out_x < 0 || out_y < 0 || out_x >= w->canvas.width || out_y >= w->canvas.height) return false;
  *x = out_x;
  *y = out_y;
  return true;
}

void warp_pointer(WindowHandle handle, int32_t x, int32_t y) {
  Window* w = find(handle);
  if (!w) return;
  int wx = x, wy = y;
#if SDL_VERSION_ATLEAST(2, 0, 18)
  // A full-screen window maps picture coordinates back to window pixels. Before SDL 2.0.18 they
  // are used unconverted.
  if (w->style & kStyleFullScreen)
    SDL_RenderLogicalToWindow(w->renderer, float(x), float(y), &wx, &wy);
#endif
  SDL_WarpMouseInWindow(w->sdl, wx, wy);
}

// A person may always press something yet.
bool input_ended() { return false; }

// SDL sleeps on the display connection until an event comes (the event
// stays queued for poll_message).
bool wait_for_message(uint32_t timeout_ms) {
  // Messages already translated count as something to handle.
  if (!state().pending.empty()) return true;
  // The timeout is clamped to INT32_MAX because SDL takes an int. The result is true only when an
  // event arrived within it.
  return SDL_WaitEventTimeout(nullptr, int(std::min<uint32_t>(timeout_ms, INT32_MAX))) == 1;
}

}  // namespace

// The functions are matched to VideoDriver's members by position, so this list must follow their
// declaration order.
const VideoDriver sdl_video{
    get_caps,         create_window, destroy_window, set_title,   place_window,   client_rect,
    show_window,      has_focus,     is_visible,     present8,    fill_black,     lock_surface,
    unlock_surface,   present,       poll_message,   read_pixels, set_resolution, snapshot,
    pointer_position, warp_pointer,  input_ended,    wait_for_message};

}  // namespace glint::platform
