// The page's DOM events as messages: keys as the other back-ends give them
// (key-down, a system key-down with Alt and for F10, the character the key
// types, key-up), mouse moves and buttons in client coordinates, the
// pointer leaving, focus changes.
#include "platform/web/web_events.h"

#include <emscripten.h>

#include <string>

#include "platform/input_keys.h"

namespace glint::platform {
namespace {

// Field order of the record web_next_event fills.
enum Field { kKind, kHandle, kWhat, kKey, kChar, kX, kY, kMods, kFieldCount };
// Event kinds (web_runtime.js).
enum Kind { kKeyEvent = 1, kMouseEvent = 2, kLeaveEvent = 3, kFocusEvent = 4 };
// kWhat of a mouse event.
enum MouseWhat { kMove = 0, kDown = 1, kUp = 2 };

// clang-format off
EM_JS(int, web_next_event, (int32_t* out), {
  var e = Module.GlintWeb.nextEvent();
  if (!e) return 0;
  var what = e.what === 'down' ? 1 : e.what === 'up' ? 2 : (e.down || e.on || 0);
  var fields = [e.kind, e.handle, what, e.vk || e.button || 0, e.ch || 0, e.x || 0, e.y || 0,
                e.mods || 0];
  for (var i = 0; i < fields.length; i++) HEAP32[(out >> 2) + i] = fields[i];
  return 1;
});
// clang-format on

// clang-format off
EM_JS(int, web_pointer_at, (unsigned handle, int32_t* out), {
  var p = Module.GlintWeb.state.pointer;
  if (!p.inside || p.handle !== handle) return 0;
  HEAP32[out >> 2] = p.x;
  HEAP32[(out >> 2) + 1] = p.y;
  return 1;
});
// clang-format on

void key_event(const int32_t* f, std::vector<Message>& out) {
  const WindowHandle window = WindowHandle(f[kHandle]);
  const uint32_t vk = uint32_t(f[kKey]);
  const uint32_t mods = uint32_t(f[kMods]) & (kModShift | kModControl | kModAlt);
  const bool system = (mods & kModAlt) || vk == kVkF10;
  if (!f[kWhat]) {
    if (vk) out.push_back(Message{window, system ? kWmSysKeyUp : kWmKeyUp, vk, 0, 0, mods});
    return;
  }
  if (vk) out.push_back(Message{window, system ? kWmSysKeyDown : kWmKeyDown, vk, 0, 0, mods});
  // Control characters come from the key; printable ones from the
  // character the browser says the key typed (any layout).
  const int control = vk ? key_character(vk, mods, false) : -1;
  if (control >= 0) {
    out.push_back(Message{window, kWmChar, uint32_t(control), 0, 0, mods});
    return;
  }
  if (f[kChar] > 0 && !(mods & (kModControl | kModAlt))) {
    const int ansi = ansi_from_unicode(uint32_t(f[kChar]));
    if (ansi >= 0) out.push_back(Message{window, kWmChar, uint32_t(ansi), 0, 0, mods});
  }
}

void mouse_event(const int32_t* f, std::vector<Message>& out) {
  const WindowHandle window = WindowHandle(f[kHandle]);
  const uint32_t mods = uint32_t(f[kMods]);
  const bool right = f[kKey] == 2;
  uint32_t message = kWmMouseMove;
  if (f[kWhat] == kDown) message = right ? kWmRButtonDown : kWmLButtonDown;
  if (f[kWhat] == kUp) message = right ? kWmRButtonUp : kWmLButtonUp;
  const uint32_t buttons = mods & (kModLeftButton | kModRightButton);
  out.push_back(Message{window, message, buttons, f[kX], f[kY], mods});
}

}  // namespace

bool take_web_event(std::vector<Message>& out) {
  int32_t f[kFieldCount] = {};
  if (!web_next_event(f)) return false;
  const WindowHandle window = WindowHandle(f[kHandle]);
  switch (f[kKind]) {
    case kKeyEvent:
      key_event(f, out);
      break;
    case kMouseEvent:
      mouse_event(f, out);
      break;
    case kLeaveEvent:
      out.push_back(Message{window, kWmMouseLeave, 0, 0, 0, 0});
      break;
    case kFocusEvent:
      out.push_back(Message{window, f[kWhat] ? kWmSetFocus : kWmKillFocus, 0, 0, 0, 0});
      break;
    default:
      break;
  }
  return true;
}

bool web_pointer(WindowHandle window, int32_t width, int32_t height, int32_t* x, int32_t* y) {
  int32_t at[2] = {};
  if (!web_pointer_at(window, at)) return false;
  if (at[0] < 0 || at[1] < 0 || at[0] >= width || at[1] >= height) return false;
  *x = at[0];
  *y = at[1];
  return true;
}

}  // namespace glint::platform
