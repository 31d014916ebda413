// The window module's entry: the SDL back-end and the status window of the
// platform layer, linked into a module of their own (window_module.h).
#include "platform/backends.h"
#include "platform/window_module/window_module.h"

namespace glint::platform {
bool sdl_display_ready();  // sdl/sdl.cpp
}  // namespace glint::platform

extern "C" __attribute__((visibility("default"))) const glint::platform::WindowModule*
glint_window_module() {
  namespace p = glint::platform;
  static const p::WindowModule module{p::kWindowModuleVersion, &p::sdl_backend, &p::window_status,
                                      p::sdl_display_ready, p::sdl_display_problem};
  return &module;
}
