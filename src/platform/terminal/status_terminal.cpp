// The status service on a terminal: the title once, then the status line
// redrawn in place, questions on /dev/tty, Ctrl-C as the close box.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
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

// The terminal's width, read again after SIGWINCH. A line wider than the
// terminal would wrap, and every redraw would then leave a line behind.
std::atomic<bool> width_changed{true};
struct sigaction previous_winch {};
int columns = 80;

void on_window_change(int) { width_changed.store(true, std::memory_order_relaxed); }

int terminal_columns() {
  if (width_changed.exchange(false)) {
    struct winsize size {};
    columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  }
  return columns;
}

// `text` cut to fewer than `width` characters (the cursor needs the last
// column), never inside a UTF-8 character.
std::string cut_to_columns(const std::string& text, int width) {
  const int room = width > 1 ? width - 1 : 1;
  int characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (continuation) continue;
    if (characters == room) return text.substr(0, i);
    ++characters;
  }
  return text;
}

void clear_line() {
  if (terminal.line_drawn) std::fputs("\r\033[K", stderr);
  terminal.line_drawn = false;
}

void draw(const std::string& line) {
  const std::string cut = cut_to_columns(line, terminal_columns());
  std::fprintf(stderr, "\r\033[K%s", cut.c_str());
  std::fflush(stderr);
  terminal.line_drawn = true;
  terminal.last_draw = real_micros();
  terminal.pending.clear();
}

void open(const char* title, const char* second_line) {
  interrupt::install();
  terminal = TerminalState{};
  struct sigaction action {};
  action.sa_handler = on_window_change;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &previous_winch);
  width_changed.store(true);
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
  sigaction(SIGWINCH, &previous_winch, nullptr);
  interrupt::restore();
}

}  // namespace

const StatusDriver terminal_status{
    "terminal", open, show_line, ask, message, take_close_request, wait_for_button, close};

}  // namespace glint::platform
