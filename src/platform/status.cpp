#include "platform/status.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#if defined(GLINT_WINDOW_MODULE)
#include "platform/window_module/window_module.h"
#endif

namespace glint::platform {

#if defined(GLINT_HAVE_SDL)
bool sdl_display_ready();  // sdl/sdl.cpp
#endif

namespace {

const StatusDriver* const kDrivers[] = {
    &terminal_status,
    &log_status,
    &headless_status,
#if defined(GLINT_HAVE_SDL)
    &window_status,
#endif
};

std::atomic<const StatusDriver*> chosen{nullptr};

const StatusDriver* find(const char* name) {
  for (const StatusDriver* d : kDrivers)
    if (name && !strcasecmp(d->name, name)) return d;
#if defined(GLINT_WINDOW_MODULE)
  // The window lives in a module loaded only for this name; without a
  // display or the module the text displays serve.
  if (name && !strcasecmp(name, "window")) return module_window_status();
#endif
  return nullptr;
}

}  // namespace

const StatusDriver& status_driver() {
  const StatusDriver* d = chosen.load();
  if (!d) {
    d = find(std::getenv("ORX_STATUS"));
#if defined(GLINT_HAVE_SDL)
    // A window needs a display; without one the text displays serve.
    if (d == &window_status && !sdl_display_ready()) d = nullptr;
#elif defined(GLINT_WINDOW_MODULE)
    const char* wanted = std::getenv("ORX_STATUS");
    if (!d && wanted && !strcasecmp(wanted, "window"))
      debug_output(
          ("status: ORX_STATUS=window, but " + window_module_problem() + "; text instead\n")
              .c_str());
#endif
    if (!d) d = isatty(STDERR_FILENO) ? &terminal_status : &log_status;
    chosen.store(d);
  }
  return *d;
}

bool select_status_driver(const char* name) {
  const StatusDriver* d = find(name);
  if (!d) return false;
  chosen.store(d);
  return true;
}

std::string cut_utf8(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  // Back off over continuation bytes (10xxxxxx) to the start of the
  // character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace glint::platform
