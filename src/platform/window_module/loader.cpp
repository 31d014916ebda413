// Loads the window module (window_module.h) from beside the shared library:
// LIBDIR/liborxutil.so.0 finds LIBDIR/GLINT_WINDOW_MODULE_FILE, in the build
// tree and in any installed prefix alike.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/window_module/window_module.h"

namespace glint::platform {
namespace {

struct Loaded {
  const WindowModule* module = nullptr;
  std::string problem;
};

bool names_a_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The folder of the shared object this function is linked into.
std::string own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&own_folder), &info) || !info.dli_fname) return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

Loaded load() {
  Loaded loaded;
  // Without a display SDL would be loaded only to fail: its libraries stay
  // out of the process.
  if (!names_a_display()) {
    loaded.problem = "there is no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return loaded;
  }
  const std::string path = own_folder() + "/" + GLINT_WINDOW_MODULE_FILE;
  // Kept loaded to the end: SDL's threads and the windows live there.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    loaded.problem = "the window module cannot be loaded (" + std::string(why ? why : path) + ")";
    return loaded;
  }
  auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(handle, kWindowModuleEntry));
  const WindowModule* module = entry ? entry() : nullptr;
  if (!module || module->version != kWindowModuleVersion) {
    loaded.problem = path + " is not a window module of this version";
    return loaded;
  }
  loaded.module = module;
  return loaded;
}

const Loaded& loaded() {
  static const Loaded once = load();
  return once;
}

}  // namespace

const WindowModule* window_module() { return loaded().module; }

std::string window_module_problem() {
  const WindowModule* module = window_module();
  if (!module) return loaded().problem;
  return module->display_ready() ? std::string() : module->display_problem();
}

const StatusDriver* module_window_status() {
  const WindowModule* module = window_module();
  return module && module->display_ready() ? module->status : nullptr;
}

const Backend* module_sdl_backend() {
  const WindowModule* module = window_module();
  return module ? module->backend : nullptr;
}

}  // namespace glint::platform
