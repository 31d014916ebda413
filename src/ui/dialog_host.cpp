// The dialog host: the tool's dialog (described, not loaded from a
// template) is served on the calling thread while the work procedure runs
// on a second one. Questions and messages of the work thread are handed to
// the dialog's thread and answered there; the host returns only after the
// work has ended, whatever closed the dialog.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orxutil/status.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace p = glint::platform;

namespace {

struct Control {
  int32_t id;
  uint32_t kind;
  std::string text;
  bool enabled = true;
};

// A question or message from the work thread, answered by the dialog's.
struct Request {
  bool question = true;
  std::string text;
  unsigned style = 0;
  int answer = 0;
  bool done = false;
};

struct Event {
  enum Kind { command, finished, question } kind;
  int32_t id = 0;
  Request* request = nullptr;
};

struct DialogHost {
  std::mutex mutex;
  std::condition_variable wake;      // the dialog's thread waits for events
  std::condition_variable answered;  // a work thread waits for its answer
  std::deque<Event> events;
  std::vector<Control> controls;
  std::string title = "";
  std::string caption;
  bool described = false;
  bool alive = false;  // the dialog exists
  std::thread::id loop_thread;
  std::atomic<bool> work_finished{false};
  int result = 0;
  bool auto_close = false;
  ORXDialogCommand command = nullptr;
  ORXDialogFilter filter = nullptr;
  ORXDialogTimer timer = nullptr;
  uint32_t timer_ms = 0;
};

DialogHost& host() {
  static DialogHost h;
  return h;
}

// The handle the tool's callbacks get.
void* handle() { return &host(); }

Control* find(DialogHost& h, int32_t id) {
  for (Control& c : h.controls)
    if (c.id == id) return &c;
  return nullptr;
}

unsigned question_style(int style) {
  unsigned box = (style >= 32 && style < 64) ? p::kMbYesNoCancel : p::kMbYesNo;
  const int low = ((style % 32) + 32) % 32;
  if (low == 0) box |= p::kMbDefButton2;
  // A default button the box does not have: the first one is the default.
  if (low == 2 && (box & p::kMbButtonMask) == p::kMbYesNoCancel) box |= p::kMbDefButton3;
  return box;
}

unsigned message_style(int style) {
  unsigned box = (style >= 32 && style < 64) ? p::kMbOkCancel : p::kMbOk;
  if (((style % 32) + 32) % 32 == 2 && box == p::kMbOkCancel) box |= p::kMbDefButton2;
  return box;
}

// A box's answer as the tool gets it: 1 yes, 0 no, 2 cancel.
int reply_of(int id) { return id == p::kIdYes ? 1 : id == p::kIdNo ? 0 : 2; }

// The answer of a request nobody is shown: a question's default button, or
// 0 for a message.
int default_reply(const Request& request) {
  return request.question ? reply_of(p::default_answer(request.style)) : 0;
}

int show_question(const std::string& caption, const std::string& text, unsigned style) {
  return reply_of(p::status_driver().ask(caption.c_str(), text.c_str(), style));
}

int show_message(const std::string& caption, const std::string& text, unsigned style) {
  if ((style & p::kMbButtonMask) == p::kMbOkCancel) {
    // A message that can be refused is a question on these displays.
    const unsigned ask = p::kMbYesNo | ((style & p::kMbDefButton2) ? p::kMbDefButton2 : 0);
    return p::status_driver().ask(caption.c_str(), (text + " (continue?)").c_str(), ask) ==
                   p::kIdYes
               ? 0
               : 2;
  }
  p::status_driver().message(caption.c_str(), text.c_str(), false);
  return 0;
}

int show(const std::string& caption, const Request& request) {
  return request.question ? show_question(caption, request.text, request.style)
                          : show_message(caption, request.text, request.style);
}

// From a work thread: hand the request to the dialog's thread and wait.
// Without a dialog (or once it is gone) the default answer comes at once.
int marshal(Request& request) {
  DialogHost& h = host();
  std::unique_lock lock(h.mutex);
  if (!h.alive) return default_reply(request);
  h.events.push_back({Event::question, 0, &request});
  h.wake.notify_all();
  h.answered.wait(lock, [&] { return request.done; });
  return request.answer;
}

// Shows the request here when this is the dialog's thread (or there is no
// dialog), else hands it to the dialog's thread.
int serve(Request& request) {
  DialogHost& h = host();
  bool here;
  std::string caption;
  {
    std::lock_guard lock(h.mutex);
    here = !h.alive || std::this_thread::get_id() == h.loop_thread;
    caption = h.alive ? h.caption : "";
  }
  if (here) return show(caption, request);
  return marshal(request);
}

void destroy(DialogHost& h) {
  h.alive = false;
  // Requests still waiting are answered with their defaults.
  for (Event& e : h.events)
    if (e.kind == Event::question && !e.request->done) {
      e.request->answer = default_reply(*e.request);
      e.request->done = true;
    }
  h.events.clear();
  h.answered.notify_all();
}

// Runs a command of control `id` on the dialog's thread (the lock is not
// held while the tool's callback runs).
void run_command(DialogHost& h, std::unique_lock<std::mutex>& lock, int32_t id) {
  ORXDialogCommand command = h.command;
  lock.unlock();
  const int keep = command ? command(handle(), id) : 0;
  lock.lock();
  if (keep == 0) destroy(h);
}

}  // namespace

extern "C" {

ORX_API void ORXDialogDescribe(const ORXDialogDescription* description) {
  DialogHost& h = host();
  std::lock_guard lock(h.mutex);
  h.controls.clear();
  h.described = description != nullptr;
  if (!description) return;
  h.title = description->title ? description->title : "";
  for (uint32_t i = 0; description->controls && i < description->control_count; ++i) {
    const ORXDialogControl& c = description->controls[i];
    h.controls.push_back({c.id, c.kind, c.text ? c.text : "", true});
  }
}

ORX_API int ORXDialogInit(void* /*module*/, void* /*owner*/, void* user, int /*show_command*/,
                          int auto_close, ORXDialogWork work, ORXDialogCommand command) {
  DialogHost& h = host();
  {
    std::lock_guard lock(h.mutex);
    if (!h.described || h.alive) {
      p::status_driver().message("", "Couldn't create window.", false);
      return 0;
    }
    h.caption = p::cut_utf8(h.title, 255);
    h.auto_close = auto_close != 0;
    h.command = command;
    h.result = 0;
    h.work_finished = false;
    h.events.clear();
    h.alive = true;
    h.loop_thread = std::this_thread::get_id();
  }
  p::status_driver().open(h.caption.c_str(), "");
  for (const Control& c : h.controls)
    if (c.kind == ORX_DIALOG_TEXT && !c.text.empty())
      p::status_driver().show_line(c.text.c_str(), true);

  std::thread worker([&h, work, user] {
    const int result = work ? work(user, handle()) : 0;
    std::lock_guard lock(h.mutex);
    h.result = result;
    if (result != 0) h.auto_close = true;
    // Finished is recorded before the dialog's thread hears of it, so a
    // close request is never taken for "still working".
    h.work_finished = true;
    if (h.alive) h.events.push_back({Event::finished});
    h.wake.notify_all();
  });

  std::unique_lock lock(h.mutex);
  auto next_timer = std::chrono::steady_clock::now() + std::chrono::milliseconds(h.timer_ms);
  while (h.alive) {
    h.wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return !h.events.empty(); });
    // The display's close box (Ctrl-C on a terminal).
    const p::CloseRequest close = p::status_driver().take_close_request();
    if (close != p::CloseRequest::none) {
      if (h.work_finished)
        destroy(h);
      else
        h.events.push_back({Event::command, 2});  // as Cancel: the tool decides
    }
    if (h.timer && h.timer_ms && std::chrono::steady_clock::now() >= next_timer) {
      ORXDialogTimer timer = h.timer;
      lock.unlock();
      timer(handle());
      lock.lock();
      next_timer = std::chrono::steady_clock::now() + std::chrono::milliseconds(h.timer_ms);
    }
    while (h.alive && !h.events.empty()) {
      Event e = h.events.front();
      h.events.pop_front();
      switch (e.kind) {
        case Event::command:
          run_command(h, lock, e.id);
          break;
        case Event::question: {
          Request& r = *e.request;
          const std::string caption = h.caption;
          lock.unlock();
          const int answer = show(caption, r);
          lock.lock();
          r.answer = answer;
          r.done = true;
          h.answered.notify_all();
          break;
        }
        case Event::finished:
          if (h.auto_close) {
            destroy(h);
          } else {
            if (Control* done = find(h, 2)) done->text = "&Done";
            h.caption = h.title + " - Done!";
            const std::string caption = h.caption;
            lock.unlock();
            p::status_driver().show_line(caption.c_str(), true);
            p::status_driver().wait_for_button("&Done");
            lock.lock();
            destroy(h);
          }
          break;
      }
    }
  }
  lock.unlock();
  // The dialog is gone; the work may still run (a Cancel that destroyed
  // the dialog): its result is returned only when it has ended.
  worker.join();
  p::status_driver().close();
  std::lock_guard relock(h.mutex);
  return h.result;
}

ORX_API ORXDialogFilter ORXDialogSetFilter(ORXDialogFilter filter) {
  std::lock_guard lock(host().mutex);
  host().filter = filter;
  return filter;
}

ORX_API int ORXDialogSetTimer(ORXDialogTimer timer, uint32_t milliseconds) {
  std::lock_guard lock(host().mutex);
  host().timer = timer;
  host().timer_ms = milliseconds;
  return timer && milliseconds ? 1 : 0;
}

ORX_API int ORXDialogAsk(const char* question, int style) {
  Request request;
  request.text = question ? question : "";
  request.style = question_style(style);
  return serve(request);
}

ORX_API int ORXDialogMessage(const char* text, int style) {
  Request request;
  request.question = false;
  request.text = text ? text : "";
  request.style = message_style(style);
  return serve(request);
}

ORX_API int ORXDialogSetText(void* dialog, int32_t id, const char* text) {
  DialogHost& h = host();
  std::unique_lock lock(h.mutex);
  Control* c = dialog == handle() ? find(h, id) : nullptr;
  if (!c) return 0;
  c->text = text ? text : "";
  const bool shown = h.alive && c->kind == ORX_DIALOG_TEXT;
  const std::string line = c->text;
  lock.unlock();
  if (shown) p::status_driver().show_line(line.c_str(), false);
  return 1;
}

ORX_API int ORXDialogGetText(void* dialog, int32_t id, char* destination, uint32_t capacity) {
  DialogHost& h = host();
  std::lock_guard lock(h.mutex);
  const Control* c = dialog == handle() ? find(h, id) : nullptr;
  if (!c || !destination || capacity == 0) return 0;
  const size_t n = std::min<size_t>(c->text.size(), capacity - 1);
  std::memcpy(destination, c->text.data(), n);
  destination[n] = '\0';
  return 1;
}

ORX_API int ORXDialogEnable(void* dialog, int32_t id, int enable) {
  DialogHost& h = host();
  std::lock_guard lock(h.mutex);
  Control* c = dialog == handle() ? find(h, id) : nullptr;
  if (!c) return 0;
  c->enabled = enable != 0;
  return 1;
}

ORX_API int ORXDialogPost(void* dialog, int32_t id) {
  DialogHost& h = host();
  std::lock_guard lock(h.mutex);
  if (dialog != handle() || !h.alive) return 0;
  h.events.push_back({Event::command, id});
  h.wake.notify_all();
  return 1;
}

}  // extern "C"
