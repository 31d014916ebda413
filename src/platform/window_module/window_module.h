// The window back-end (SDL) as a module of its own, for the shared library:
// a program that links liborxutil loads SDL, and with it the window
// system's libraries, only when a window is asked for (ORX_STATUS=window,
// GLINT_PLATFORM=sdl). glintscr and the tests link the SDL back-end
// directly and never come here.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/status.h"

namespace glint::platform {

// Bumped whenever WindowModule changes: a module of another version is
// refused instead of being called through the wrong layout.
inline constexpr int kWindowModuleVersion = 1;

// What the module hands over. The module carries its own copy of the
// platform's portable parts; only these entries cross the boundary.
struct WindowModule {
  int version;
  const Backend* backend;            // the SDL back-end
  const StatusDriver* status;        // the status window
  bool (*display_ready)();           // SDL's video opened on the display
  std::string (*display_problem)();  // why not, in one phrase
};

// The module's one exported name.
inline constexpr const char* kWindowModuleEntry = "glint_window_module";
using WindowModuleEntry = const WindowModule* (*)();

// The loader's side (loader.cpp). The module is loaded at the first call
// that needs it, and only while DISPLAY or WAYLAND_DISPLAY names a display;
// nullptr when it cannot be, with the reason in window_module_problem().
const WindowModule* window_module();
std::string window_module_problem();

// The status window and the SDL back-end where the module loads and the
// display opens; nullptr otherwise.
const StatusDriver* module_window_status();
const Backend* module_sdl_backend();

}  // namespace glint::platform
