// The headless video service: windows and their pictures in memory, input
// from a script or from tests, snapshots as PPM files.
#include "platform/headless/headless_video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/input_script.h"
#include "platform/platform.h"
#include "platform/video_canvas.h"
#include "platform/video_drivers.h"

namespace glint::platform {
namespace {

// One window: its size, the flags that show_window and the delivered messages change, and the
// pixels drawn into it.
struct Window {
  std::string title;
  Rect client;
  unsigned style = 0;
  bool visible = false;
  bool minimized = false;
  // show_window gives focus to one window only, but focus messages delivered by poll_message can
  // set this flag on its own.
  bool focus = false;
  // The pointer as the delivered mouse messages placed it.
  bool pointer_inside = false;
  int32_t pointer_x = 0;
  int32_t pointer_y = 0;
  Canvas canvas;
};

// There is no lock here: everything runs on the calling thread.
struct State {
  bool caps_set = false;
  VideoCaps caps;
  bool lock_failures = false;
  WindowHandle next_handle = 1;
  std::map<WindowHandle, Window> windows;
  std::deque<Message> pending;
  bool input_loaded = false;
  std::vector<ScriptedEvent> script;
  // The index of the first scripted event not yet delivered.
  size_t next_event = 0;
  // Counts polls that found nothing waiting; "+N" timings count these.
  uint64_t pumps = 0;
  // The pump count when the last event was delivered, which "+N" counts from.
  uint64_t pumps_at_last_event = 0;
  unsigned snapshots = 0;
  std::string last_snapshot;
  uint64_t presents = 0;
};

State& state() {
  static State s;
  return s;
}

// "800x600x16,surface=555" gives 800 x 600, 16 bits and a 5-5-5 surface. A size outside 1 to 16384
// keeps the default, and an unsupported bit depth keeps the default depth.
VideoCaps default_caps() {
  VideoCaps caps;
  caps.full_screen = true;
  const char* setting = std::getenv("GLINT_HEADLESS_SCREEN");
  if (!setting || !*setting) return caps;
  std::string text(setting);
  int w = 0, h = 0, bits = 0;
  const int got = std::sscanf(text.c_str(), "%dx%dx%d", &w, &h, &bits);
  if (got >= 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
    caps.screen_width = w;
    caps.screen_height = h;
  }
  if (got == 3 && (bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
    caps.bits_per_pixel = bits;
  // Each item runs from after a comma to the next comma or the end of the string.
  for (size_t comma = text.find(','); comma != std::string::npos;
       comma = text.find(',', comma + 1)) {
    const std::string item = text.substr(comma + 1, text.find(',', comma + 1) - comma - 1);
    if (item.rfind("reserved=", 0) == 0)
      caps.reserved_colours = std::clamp(std::atoi(item.c_str() + 9), 0, 254);
    if (item == "surface=565") caps.surface_format = kSurface565;
    if (item == "surface=555") caps.surface_format = kSurface555;
    if (item == "surface=none") caps.surface_format = kSurfaceNone;
    if (item == "nofullscreen") caps.full_screen = false;
  }
  return caps;
}

// The caps are built once on first use; reset_video_caps clears the flag so the environment is
// read again.
const VideoCaps& caps() {
  State& s = state();
  if (!s.caps_set) {
    s.caps = default_caps();
    s.caps_set = true;
  }
  return s.caps;
}

Window* find(WindowHandle handle) {
  auto it = state().windows.find(handle);
  return it == state().windows.end() ? nullptr : &it->second;
}

// Nothing is written when no directory is set or the canvas is empty. The counter moves only after
// a successful write, so the file numbers have no gaps.
void write_snapshot(const Window& window) {
  const char* dir = std::getenv("GLINT_SNAPSHOT_DIR");
  if (!dir || !*dir || window.canvas.width == 0 || window.canvas.height == 0) return;
  State& s = state();
  char name[32];
  // The first snapshot is "snapshot-0001.ppm".
  std::snprintf(name, sizeof name, "snapshot-%04u.ppm", s.snapshots + 1);
  std::string path = std::string(dir) + "/" + name;
  if (!write_ppm(path, window.canvas)) {
    debug_output(("headless: cannot write " + path + "\n").c_str());
    return;
  }
  ++s.snapshots;
  s.last_snapshot = path;
}

// What a present shows is the whole back buffer; the snapshot taken here is
// what a person would have seen on the screen.
void after_present(const Window& window) {
  // Presents are counted whether or not a snapshot is taken.
  ++state().presents;
  const char* every = std::getenv("GLINT_SNAPSHOT_EVERY");
  if (every && std::strcmp(every, "1") == 0) write_snapshot(window);
}

// Lines with errors are reported through debug_output and left out. Answers are queued at once, so
// message boxes that appear before any window exists still get them.
void load_input_text(std::string_view text) {
  State& s = state();
  std::vector<std::string> errors;
  s.script = parse_input_script(text, errors);
  for (const std::string& e : errors) debug_output(("GLINT_INPUT: " + e + "\n").c_str());
  // Message-box answers are needed whenever a box appears, window or not.
  for (const ScriptedEvent& e : s.script)
    if (e.kind == ScriptedEvent::Kind::kAnswer) headless::queue_answer(e.answer);
  s.next_event = 0;
  // "+N" on the first event counts from the load.
  s.pumps_at_last_event = s.pumps;
  s.input_loaded = true;
}

void ensure_input() {
  // Loaded once. An unreadable file reads as empty text, which gives an empty script.
  if (!state().input_loaded) load_input_text(read_input_setting(std::getenv("GLINT_INPUT")));
}

// Moves the next scripted event into the queue when it is due.
bool deliver_due_event() {
  State& s = state();
  const WindowHandle target = headless::current_window();
  while (s.next_event < s.script.size()) {
    const ScriptedEvent& e = s.script[s.next_event];
    if (e.kind == ScriptedEvent::Kind::kAnswer) {  // queued when read
      ++s.next_event;
      continue;
    }
    if (!target) return false;
    // A next-pump event is due at once, "@T" once the virtual clock reaches T milliseconds, and
    // "+N" after N empty polls since the previous event.
    const bool due = e.timing == ScriptedEvent::Timing::kNextPump ? true
                     : e.timing == ScriptedEvent::Timing::kAtTime
                         ? micros() / 1000 >= e.value
                         : s.pumps - s.pumps_at_last_event >= e.value;
    if (!due) return false;
    ++s.next_event;
    s.pumps_at_last_event = s.pumps;
    if (e.kind == ScriptedEvent::Kind::kSnapshot) {
      if (const Window* w = find(target)) write_snapshot(*w);
      continue;
    }
    for (Message m : e.messages) {
      m.window = target;
      s.pending.push_back(m);
    }
    return true;
  }
  return false;
}

void get_caps(VideoCaps* out) { *out = caps(); }

// Loads the input first so the script is ready before any window polls. A width or height below 0
// or above 16384 is refused, but 0 is allowed.
WindowHandle create_window(const char* title, int32_t x, int32_t y, int32_t w, int32_t h,
                           unsigned style) {
  ensure_input();
  State& s = state();
  if (w < 0 || h < 0 || w > 16384 || h > 16384) return 0;
  Window window;
  window.title = title ? title : "";
  window.style = style;
  window.client = Rect{x, y, w, h};
  canvas_resize(window.canvas, w, h);
  const WindowHandle handle = s.next_handle++;
  s.windows.emplace(handle, std::move(window));
  return handle;
}

void destroy_window(WindowHandle handle) {
  Window* w = find(handle);
  if (!w) return;
  // The final picture is saved before the window goes, and its undelivered messages are dropped
  // with it.
  write_snapshot(*w);
  state().windows.erase(handle);
  auto& pending = state().pending;
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [handle](const Message& m) { return m.window == handle; }),
                pending.end());
}

void set_title(WindowHandle handle, const char* title) {
  if (Window* w = find(handle)) w->title = title ? title : "";
}

void place_window(WindowHandle handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  Window* w = find(handle);
  if (!w) return;
  w->client.x = x;
  w->client.y = y;
  // The position always moves. The size and canvas change only for a valid size that differs from
  // the current one.
  if (width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
      (width != w->client.w || height != w->client.h)) {
    w->client.w = width;
    w->client.h = height;
    canvas_resize(w->canvas, width, height);
  }
}

bool client_rect(WindowHandle handle, Rect* out) {
  const Window* w = find(handle);
  if (!w) return false;
  *out = w->client;
  return true;
}

void show_window(WindowHandle handle, int how) {
  Window* w = find(handle);
  if (!w) return;
  // Normal and restore show the window and take focus from every other window. Minimizing keeps
  // `visible` but makes is_visible() false. Any other value hides the window.
  switch (how) {
    case kShowNormal:
    case kShowRestore:
      w->visible = true;
      w->minimized = false;
      for (auto& [other_handle, other] : state().windows) other.focus = false;
      w->focus = true;
      break;
    case kShowMinimized:
      w->minimized = true;
      w->focus = false;
      break;
    default:
      w->visible = false;
      w->focus = false;
      break;
  }
}

bool has_focus(WindowHandle handle) {
  const Window* w = find(handle);
  return w && w->focus;
}

bool is_visible(WindowHandle handle) {
  const Window* w = find(handle);
  return w && w->visible && !w->minimized;
}

void present8(WindowHandle handle, const Picture8& picture, Rect src, Rect dst, Rect clip,
              const uint8_t* palette) {
  Window* w = find(handle);
  if (!w) return;
  canvas_present8(w->canvas, picture, src, dst, clip, palette);
}

void fill_black(WindowHandle handle, Rect area) {
  if (Window* w = find(handle)) canvas_fill_black(w->canvas, area);
}

// Fails when the window is unknown, the caps report no surface, or lock failures are switched on.
bool lock_surface(WindowHandle handle, Surface* out) {
  Window* w = find(handle);
  if (!w || caps().surface_format == kSurfaceNone || state().lock_failures) return false;
  *out = canvas_surface(w->canvas, caps().surface_format);
  return true;
}

void unlock_surface(WindowHandle handle, Rect dirty) {
  Window* w = find(handle);
  if (!w) return;
  // Only the dirty area is copied from the surface into the picture.
  canvas_surface_to_rgb(w->canvas, dirty);
}

void present(WindowHandle handle) {
  if (const Window* w = find(handle)) after_present(*w);
}

// When nothing is waiting, one due scripted event is moved in first. A poll that still finds
// nothing counts as a pump. Focus and pointer state change only as messages are handed out, not
// when they are queued.
bool poll_message(Message* out) {
  ensure_input();
  State& s = state();
  if (s.pending.empty()) deliver_due_event();
  if (s.pending.empty()) {
    ++s.pumps;
    return false;
  }
  *out = s.pending.front();
  s.pending.pop_front();
  if (Window* w = find(out->window)) {
    if (out->message == kWmSetFocus) w->focus = true;
    if (out->message == kWmKillFocus) w->focus = false;
    // For the mouse messages from kWmMouseMove to kWmRButtonUp, `pointer_inside` follows whether
    // the coordinates fall within the client size.
    if (out->message >= kWmMouseMove && out->message <= kWmRButtonUp) {
      w->pointer_inside =
          out->x >= 0 && out->y >= 0 && out->x < w->client.w && out->y < w->client.h;
      w->pointer_x = out->x;
      w->pointer_y = out->y;
    }
    if (out->message == kWmMouseLeave) w->pointer_inside = false;
  }
  return true;
}

bool read_pixels(WindowHandle handle, uint8_t* rgb, uint64_t capacity) {
  const Window* w = find(handle);
  // The buffer needs 3 bytes for each pixel.
  if (!w || !rgb || capacity < uint64_t(w->canvas.rgb.size()) * 3) return false;
  canvas_read_rgb(w->canvas, rgb);
  return true;
}

bool set_resolution(int32_t width, int32_t height) {
  // 0 x 0 means keep the current resolution, which always succeeds.
  if (width == 0 && height == 0) return true;
  return caps().can_change_resolution && width > 0 && height > 0;
}

void snapshot(WindowHandle handle) {
  if (const Window* w = find(handle)) write_snapshot(*w);
}

bool pointer_position(WindowHandle handle, int32_t* x, int32_t* y) {
  const Window* w = find(handle);
  if (!w || !w->pointer_inside) return false;
  *x = w->pointer_x;
  *y = w->pointer_y;
  return true;
}

// As on a desktop, moving the pointer makes the window see a mouse move.
void warp_pointer(WindowHandle handle, int32_t x, int32_t y) {
  Window* w = find(handle);
  if (!w) return;
  w->pointer_inside = x >= 0 && y >= 0 && x < w->client.w && y < w->client.h;
  w->pointer_x = x;
  w->pointer_y = y;
  state().pending.push_back(Message{handle, kWmMouseMove, 0, x, y, 0});
}

// True when nothing is waiting and only answer events, which never reach a window, are left in the
// script.
bool input_ended() {
  ensure_input();
  const State& s = state();
  if (!s.pending.empty()) return false;
  for (size_t i = s.next_event; i < s.script.size(); ++i)
    if (s.script[i].kind != ScriptedEvent::Kind::kAnswer) return false;
  return true;
}

// Time moves to the time-out, or to the next scripted event when that comes
// first. An event due at the next pump is there at once; one counted in
// pumps comes after that many waits, each passing a millisecond (the pace
// of a yield), so scripts keep their timing.
bool wait_for_message(uint32_t timeout_ms) {
  ensure_input();
  State& s = state();
  if (!s.pending.empty()) return true;
  // With a 100 ms timeout at now = 20 ms and a next event "@50", `until` becomes 50 ms and the
  // wait sleeps 30 ms. A time already past leaves until = now, so there is no sleep at all.
  const uint64_t now = micros();
  uint64_t until = now + uint64_t(timeout_ms) * 1000;
  const bool has_window = headless::current_window() != 0;
  // Only the first event that is not an answer is looked at. With no window the whole timeout
  // passes.
  for (size_t i = s.next_event; has_window && i < s.script.size(); ++i) {
    const ScriptedEvent& e = s.script[i];
    if (e.kind == ScriptedEvent::Kind::kAnswer) continue;
    if (e.timing == ScriptedEvent::Timing::kNextPump) return true;
    if (e.timing == ScriptedEvent::Timing::kAtTime)
      until = std::min(until, std::max(now, e.value * 1000));
    else
      until = std::min(until, now + headless::kYieldMicros);
    break;
  }
  if (until > now) sleep_micros(until - now);
  return false;
}

}  // namespace

// Initializers are positional and must follow the field order of VideoDriver.
const VideoDriver headless_video{
    get_caps,         create_window, destroy_window, set_title,   place_window,   client_rect,
    show_window,      has_focus,     is_visible,     present8,    fill_black,     lock_surface,
    unlock_surface,   present,       poll_message,   read_pixels, set_resolution, snapshot,
    pointer_position, warp_pointer,  input_ended,    wait_for_message};

namespace headless {

void set_video_caps(const VideoCaps& c) {
  state().caps = c;
  state().caps_set = true;
}
VideoCaps video_caps() { return caps(); }
void reset_video_caps() { state().caps_set = false; }
void set_lock_failures(bool on) { state().lock_failures = on; }

WindowHandle current_window() {
  const auto& windows = state().windows;
  // The highest handle is the one created last, because handles only grow.
  return windows.empty() ? 0 : windows.rbegin()->first;
}

void post_message(const Message& message) {
  Message m = message;
  m.window = current_window();
  // Dropped when no window exists.
  if (m.window) state().pending.push_back(m);
}

void load_input(std::string_view text) { load_input_text(text); }
uint64_t pumps() { return state().pumps; }
unsigned snapshots_written() { return state().snapshots; }
uint64_t presents() { return state().presents; }
std::string last_snapshot() { return state().last_snapshot; }

void reset_video() {
  State& s = state();
  s.windows.clear();
  s.pending.clear();
  s.script.clear();
  s.next_event = 0;
  // Pumps, snapshot and present counts, and caps are left as they are.
  s.input_loaded = true;  // tests load their own input
  s.lock_failures = false;
}

}  // namespace headless
}  // namespace glint::platform
