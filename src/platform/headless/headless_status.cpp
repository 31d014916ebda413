// The headless status display: nothing is shown; every call is recorded
// for tests, and questions take the scripted answers of the message boxes.
#include <atomic>
#include <mutex>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace glint::platform {

namespace {

// The events are guarded by a mutex because status calls and test reads may come from different
// threads; the close flag is atomic for the same reason.
std::mutex events_mutex;
std::vector<std::string> events;
std::atomic<bool> close_requested{false};

void record(std::string event) {
  std::lock_guard lock(events_mutex);
  events.push_back(std::move(event));
}

void open(const char* title, const char* second_line) {
  record(std::string("open ") + (title ? title : "") + " | " + (second_line ? second_line : ""));
}

// The second argument is ignored; only the text is recorded.
void show_line(const char* line, bool) { record(std::string("line ") + (line ? line : "")); }

// message_box takes the next queued answer, or the default button when none is queued. Any answer
// other than yes or no is recorded as "cancel".
int ask(const char* caption, const char* question, unsigned style) {
  const int answer =
      message_box(caption ? caption : "", question ? question : "", style | kMbIconQuestion);
  record(std::string("ask ") + (question ? question : "") + " -> " +
         (answer == kIdYes  ? "yes"
          : answer == kIdNo ? "no"
                            : "cancel"));
  return answer;
}

void message(const char* caption, const char* text, bool error) {
  message_box(caption ? caption : "", text ? text : "",
              kMbOk | (error ? kMbIconError : kMbIconInformation));
  // Errors are recorded with "error " and other messages with "message ", so tests can tell them
  // apart.
  record(std::string(error ? "error " : "message ") + (text ? text : ""));
}

CloseRequest take_close_request() {
  // The exchange clears the flag, so each request is reported to exactly one check.
  return close_requested.exchange(false) ? CloseRequest::ask : CloseRequest::none;
}

// Returns at once; nobody is there to press the button.
void wait_for_button(const char* text) { record(std::string("button ") + (text ? text : "")); }

void close() { record("close"); }

}  // namespace

// Initializers are positional and must follow the field order of StatusDriver.
const StatusDriver headless_status{
    "headless", open, show_line, ask, message, take_close_request, wait_for_button, close};

namespace headless {
std::vector<std::string> status_events() {
  std::lock_guard lock(events_mutex);
  // Returns a copy taken under the lock.
  return events;
}
void clear_status_events() {
  std::lock_guard lock(events_mutex);
  events.clear();
}
void request_status_close() { close_requested.store(true); }
}  // namespace headless

}  // namespace glint::platform
