// The status service on a terminal: the title once, then the status line
// redrawn in place, questions on /dev/tty, Ctrl-C as the close box.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backends.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "platform/terminal/interrupt.h"

namespace glint::platform {

// real_micros (backends.h): the machine's clock, not the headless one.

namespace {

struct TerminalState {
  bool line_drawn = false;
  uint64_t last_draw = 0;
  std::string pending;  // a line the rate limit held back
} terminal;

constexpr uint64_t kRedrawMicros = 100000;  // at most 10 lines a second

void clear_line() {
  if (terminal.line_drawn) std::fputs("\r\033[K", stderr);
  terminal.line_drawn = false;
}

void draw(const std::string& line) {
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  terminal.line_drawn = true;
  terminal.last_draw = real_micros();
  terminal.pending.clear();
}

void open(const char* title, const char* second_line) {
  interrupt::install();
  terminal = TerminalState{};
  if (second_line && *second_line)
    std::fprintf(stderr, "%s - %s\n", title ? title : "", second_line);
  else
    std::fprintf(stderr, "%s\n", title ? title : "");
}

void show_line(const char* line, bool final) {
  const std::string text = cut_utf8(line ? line : "", 200);
  if (final || real_micros() - terminal.last_draw >= kRedrawMicros)
    draw(text);
  else
    terminal.pending = text;
}

int ask(const char* caption, const char* question, unsigned style) {
  clear_line();
  const int fallback = default_answer(style);
  if (interrupt::terminating()) return fallback;  // nobody is there to answer
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return fallback;
  const bool three = (style & kMbButtonMask) == kMbYesNoCancel;
  std::string prompt;
  if (caption && *caption) prompt = std::string(caption) + ": ";
  prompt += question ? question : "";
  prompt += fallback == kIdYes ? " [Y/n" : fallback == kIdNo ? " [y/N" : " [y/n";
  if (three) prompt += fallback == kIdCancel ? "/C" : "/c";
  prompt += "] ";
  (void)!::write(tty, prompt.data(), prompt.size());
  char answer[64] = {};
  // A second Ctrl-C (or the end of input) ends the question with its default.
  const ssize_t n = ::read(tty, answer, sizeof answer - 1);
  int result = fallback;
  if (n > 0 && (answer[0] == 'y' || answer[0] == 'Y')) result = kIdYes;
  if (n > 0 && (answer[0] == 'n' || answer[0] == 'N')) result = kIdNo;
  if (n > 0 && three && (answer[0] == 'c' || answer[0] == 'C')) result = kIdCancel;
  if (n <= 0) (void)!::write(tty, "\n", 1);
  ::close(tty);
  interrupt::take();  // the Ctrl-C that ended the question is spent
  return result;
}

void message(const char* caption, const char* text, bool error) {
  clear_line();
  std::fprintf(stderr, "%s%s%s%s\n", error ? "error: " : "", caption && *caption ? caption : "",
               caption && *caption ? ": " : "", text ? text : "");
  std::fflush(stderr);
}

CloseRequest take_close_request() {
  if (!terminal.pending.empty() && real_micros() - terminal.last_draw >= kRedrawMicros)
    draw(terminal.pending);
  const bool interrupted = interrupt::take() != 0;
  if (interrupt::terminating()) return CloseRequest::confirmed;
  return interrupted ? CloseRequest::ask : CloseRequest::none;
}

void wait_for_button(const char*) {}

void close() {
  clear_line();
  std::fflush(stderr);
  interrupt::restore();
}

}  // namespace

const StatusDriver terminal_status{
    "terminal", open, show_line, ask, message, take_close_request, wait_for_button, close};

}  // namespace glint::platform
