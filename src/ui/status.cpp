// The status display: a title, a fixed second line, a status line and a
// Cancel/Done button, shown by the platform's status service (a terminal
// line, a log, or nothing in tests). Questions and messages go through the
// same service, so they appear with the display.
#include "orxutil/status.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/status.h"
#include "ui/owner_channel.h"

namespace p = glint::platform;

namespace {

constexpr size_t kLineBytes = 95;  // the display's lines hold this much

struct StatusState {
  void* module = nullptr;
  void* owner = nullptr;
  bool no_wait = false;
  char class_name[14] = "ORXSTATUS0000";
  bool open = false;  // the display exists
  std::string title, second_line, status_line;
  StatusCancelCallback cancel = nullptr;
  bool cancelled = false;
  uint8_t cancel_requests = 0;
};

StatusState& state() {
  static StatusState s;
  return s;
}

std::recursive_mutex& status_mutex() {
  static std::recursive_mutex m;
  return m;
}

void set_class_name(StatusState& s) {
  const auto low = uint16_t(reinterpret_cast<uintptr_t>(s.module));
  for (int i = 0; i < 4; ++i) s.class_name[9 + i] = char('A' + ((low >> (12 - 4 * i)) & 0xF));
}

void show(StatusState& s, const std::string& line) {
  s.status_line = p::cut_utf8(line, kLineBytes);
  if (s.open) p::status_driver().show_line(s.status_line.c_str(), true);
}

// The question with " Yes." or " No." fits the line whole: the question is
// cut first, never the answer.
void show_answer(StatusState& s, const char* question, bool yes) {
  const char* suffix = yes ? " Yes." : " No.";
  show(s, p::cut_utf8(question ? question : "", kLineBytes - std::strlen(suffix)) + suffix);
}

}  // namespace

extern "C" {

ORX_API void* StatusInit(void* module, void* owner, int no_wait) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  s.module = module;
  s.owner = owner;
  s.no_wait = no_wait != 0;
  set_class_name(s);
  return module;
}

ORX_API const char* StatusClassName(void) {
  std::lock_guard lock(status_mutex());
  set_class_name(state());
  return state().class_name;
}

ORX_API int StatusOpen(const char* title, const char* second_line, StatusCancelCallback cancel) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  if (s.open) p::status_driver().close();
  s.title = p::cut_utf8(title ? title : "", 255);
  s.second_line = p::cut_utf8(second_line ? second_line : "", kLineBytes);
  s.cancel = cancel;
  s.cancelled = false;
  s.cancel_requests = 0;
  p::status_driver().open(s.title.c_str(), s.second_line.c_str());
  s.open = true;
  show(s, "Loading...");
  StatusCheck();
  return 1;
}

ORX_API int StatusCheck(void) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  if (!s.open) return 0;
  switch (p::status_driver().take_close_request()) {
    case p::CloseRequest::none:
      return 0;
    case p::CloseRequest::confirmed:
      // Nobody can be asked: the interrupt is the answer.
      ++s.cancel_requests;
      if (!s.cancelled) {
        s.cancelled = true;
        show_answer(s, "Do you want to cancel?", true);
        if (s.cancel) s.cancel();
      }
      break;
    case p::CloseRequest::ask:
      if (!StatusDoCancel()) return 0;
      break;
  }
  // A confirmed close ends the display; the caller sees it once.
  p::status_driver().close();
  s.open = false;
  return 1;
}

ORX_API int StatusSet(const char* status_line) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  if (!s.open) return 0;
  s.status_line = p::cut_utf8(status_line ? status_line : "", kLineBytes);
  p::status_driver().show_line(s.status_line.c_str(), false);
  return StatusCheck();
}

ORX_API int StatusMessageTitle(const char* text, const char* caption, uint8_t error) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  p::status_driver().message(caption ? caption : s.title.c_str(), text ? text : "", error != 0);
  if (s.open) p::status_driver().show_line(s.status_line.c_str(), true);
  return StatusCheck();
}

ORX_API int StatusMessage(const char* text, uint8_t error) {
  return StatusMessageTitle(text, nullptr, error);
}

ORX_API int StatusAsk(const char* question, uint8_t default_no) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  const unsigned style = p::kMbYesNo | (default_no ? p::kMbDefButton2 : 0);
  const bool yes =
      p::status_driver().ask(s.title.c_str(), question ? question : "", style) == p::kIdYes;
  show_answer(s, question, yes);
  StatusCheck();
  return yes ? 1 : 0;
}

ORX_API int StatusDoCancel(void) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  ++s.cancel_requests;
  if (s.cancelled) return 1;
  const char* question = "Do you want to cancel?";
  const bool yes = p::status_driver().ask(s.title.c_str(), question,
                                          p::kMbYesNo | p::kMbDefButton2) == p::kIdYes;
  show_answer(s, question, yes);
  if (yes) {
    s.cancelled = true;
    if (s.cancel) s.cancel();
  }
  return s.cancelled ? 1 : 0;
}

ORX_API void* StatusGetHWND(void) { return state().owner; }

ORX_API void StatusClose(int wait) {
  std::lock_guard lock(status_mutex());
  StatusState& s = state();
  if (s.open) {
    // The final text goes to the owner: title, second line, status line.
    const std::string text = s.title + " - " + s.second_line + "\r\n  " + s.status_line;
    glint::ui::owner_send(0x1234, text.c_str(), uint32_t(text.size() + 1));
    if (!s.no_wait && wait) {
      s.cancelled = true;
      p::status_driver().wait_for_button("&Done");
    }
    p::status_driver().close();
    s.open = false;
  }
}

ORX_API int StatusSetOwnerChannel(int fd) { return glint::ui::owner_set_channel(fd); }

}  // extern "C"
