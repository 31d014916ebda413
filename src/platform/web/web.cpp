// The web back-end: the player compiled to WebAssembly and run in a page.
// Time is the page's clock (performance.now()); waits hand the thread back
// to the browser through Asyncify, so a sleeping script costs no processor
// and the page stays responsive. Message boxes are HTML dialogs.
#include <emscripten.h>

#include "platform/audio_drivers.h"
#include "platform/backends.h"
#include "platform/video_drivers.h"

namespace glint::platform {
namespace {

// performance.now() at the first call: the clock starts at 0 like the others.
double start_ms() {
  static const double start = emscripten_get_now();
  return start;
}

uint64_t clock_micros() {
  const double elapsed = emscripten_get_now() - start_ms();
  return elapsed <= 0 ? 0 : static_cast<uint64_t>(elapsed * 1000.0);
}

uint32_t clock_ticks() { return static_cast<uint32_t>(clock_micros() / 1000); }

// The browser's timers count whole milliseconds: shorter sleeps round up,
// so a wait loop always gives the page its turn.
void clock_sleep(uint64_t duration) {
  const uint64_t ms = (duration + 999) / 1000;
  emscripten_sleep(static_cast<unsigned>(ms > 0x7fffffff ? 0x7fffffff : ms));
}

void clock_yield() { emscripten_sleep(0); }

// clang-format off
EM_ASYNC_JS(int, web_message_box, (const char* caption, const char* text, unsigned style,
                                   int preferred), {
  return await Module.GlintWeb.messageBox(UTF8ToString(caption), UTF8ToString(text), style,
                                          preferred);
});
// clang-format on

int box(const char* caption, const char* text, unsigned style) {
  print_message_box(caption, text);
  const int answer = web_message_box(caption, text, style, default_answer(style));
  return answer > 0 ? answer : default_answer(style);
}

// clang-format off
EM_JS(int, web_page_ready, (), { return Module.GlintWeb && Module.GlintWeb.state.stage ? 1 : 0; });
// clang-format on

bool available() { return web_page_ready() != 0; }

const ClockDriver kClock{clock_micros, clock_ticks, clock_sleep, clock_yield};
const DialogDriver kDialog{box};

}  // namespace

const Backend web_backend{"web", available, &kClock, &kDialog, &web_video, &web_audio};

}  // namespace glint::platform
