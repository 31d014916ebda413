// The status service: where a tool's progress display and its questions
// go. One small table of functions per back-end:
//   terminal  standard error is a terminal: the title once, then one line
//             redrawn in place (at most 10 times a second); questions on
//             /dev/tty with the default shown; Ctrl-C is the close box.
//   log       standard error is not a terminal: changed lines at most once
//             a second; questions take their default answer, logged.
//   headless  tests: answers from the headless answer queue, every call
//             recorded.
//   window    (SDL builds, on a display) a small window of its own with the
//             lines, the Cancel/Done button and message boxes owned by it.
// ORX_STATUS=terminal|log|headless|window chooses (window only where a
// display can be opened); otherwise terminal when standard error is a
// terminal, else log.
#pragma once

#include <string>
#include <vector>

namespace glint::platform {

enum class CloseRequest {
  none,
  ask,        // the user asked to close: ask whether to cancel
  confirmed,  // asked where nobody can answer: counts as confirmed
};

struct StatusDriver {
  const char* name;
  // Shows the display (title and fixed second line).
  void (*open)(const char* title, const char* second_line);
  // The status line; `final` lines are always shown, others may be
  // dropped by the driver's rate limit.
  void (*show_line)(const char* line, bool final);
  // A question with Yes and No, or Yes, No and Cancel buttons (`style` as
  // a message box's: kMbYesNo or kMbYesNoCancel with a kMbDefButton flag);
  // the kId answer.
  int (*ask)(const char* caption, const char* question, unsigned style);
  void (*message)(const char* caption, const char* text, bool error);
  // A close request (Ctrl-C, the close box) since the last call.
  CloseRequest (*take_close_request)();
  // The button now reads `text` ("&Done"): waits for the user where the
  // back-end has a user to wait for; returns at once otherwise.
  void (*wait_for_button)(const char* text);
  void (*close)();
};

const StatusDriver& status_driver();
// Forces a driver by name (tests); false when it is unknown.
bool select_status_driver(const char* name);

extern const StatusDriver terminal_status, log_status, headless_status;
#if defined(GLINT_HAVE_SDL)
extern const StatusDriver window_status;  // a window of its own on the display
#endif

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 character.
std::string cut_utf8(const std::string& text, size_t bytes);

}  // namespace glint::platform
