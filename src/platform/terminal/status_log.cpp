// The status service without a terminal: changed lines at most once a
// second, questions answered with their default (logged), an interrupt
// taken as a confirmed cancel.
#include <cstdio>
#include <string>

#include "platform/backends.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "platform/terminal/interrupt.h"

namespace glint::platform {

namespace {

// `last` is the last printed line, and an identical line is never printed again. `any` lets the
// first line through without waiting for the rate limit.
struct LogState {
  std::string title;
  std::string last;
  uint64_t last_time = 0;
  bool any = false;
} log_state;

constexpr uint64_t kLineMicros = 1000000;

void open(const char* title, const char* second_line) {
  interrupt::install();
  // Resetting the state means a line from an earlier display neither suppresses nor delays this
  // one.
  log_state = LogState{};
  log_state.title = title ? title : "";
  if (second_line && *second_line)
    std::fprintf(stderr, "%s: %s\n", log_state.title.c_str(), second_line);
}

void show_line(const char* line, bool final) {
  const std::string text = line ? line : "";
  if (text == log_state.last) return;
  const uint64_t now = real_micros();
  // With a line printed at 0 s, a changed line at 0.4 s is dropped and not kept, and one at 1.2 s
  // prints. A final line skips the wait, but it is still skipped if it repeats the last one.
  if (!final && log_state.any && now - log_state.last_time < kLineMicros) return;
  std::fprintf(stderr, "%s: %s\n", log_state.title.c_str(), text.c_str());
  log_state.last = text;
  log_state.last_time = now;
  log_state.any = true;
}

int ask(const char* caption, const char* question, unsigned style) {
  const int answer = default_answer(style);
  std::fprintf(stderr, "%s%s%s -> %s (no terminal to ask)\n", caption && *caption ? caption : "",
               caption && *caption ? ": " : "", question ? question : "",
               answer == kIdYes  ? "Yes"
               : answer == kIdNo ? "No"
                                 : "Cancel");
  return answer;
}

void message(const char* caption, const char* text, bool error) {
  std::fprintf(stderr, "%s%s%s%s\n", error ? "error: " : "", caption && *caption ? caption : "",
               caption && *caption ? ": " : "", text ? text : "");
}

CloseRequest take_close_request() {
  // Any interrupt counts as a confirmed cancel, since nobody can be asked here.
  return interrupt::take() ? CloseRequest::confirmed : CloseRequest::none;
}

// With no user to wait for, it returns at once.
void wait_for_button(const char*) {}

void close() { interrupt::restore(); }

}  // namespace

const StatusDriver log_status{"log",           open, show_line, ask, message, take_close_request,
                              wait_for_button, close};

}  // namespace glint::platform
