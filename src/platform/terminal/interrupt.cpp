/*
 * Turns SIGINT, SIGTERM and SIGHUP into an atomic count, and the last two also set a flag that is
 * never cleared. Calls to `install` and `restore` nest through `depth`: only the outermost
 * `install` saves the old handlers and zeroes the count, and only the matching last `restore` puts
 * them back. `take` reads and zeroes the count in one atomic step.
 */
#include "platform/terminal/interrupt.h"

#include <signal.h>

#include <atomic>

namespace glint::platform::interrupt {

namespace {

std::atomic<uint32_t> pending{0};
std::atomic<bool> terminate_asked{false};
int depth = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Each entry holds the old handler for the signal at the same index in kSignals.
struct sigaction previous[3]{};

void on_interrupt(int) { pending.fetch_add(1, std::memory_order_relaxed); }
void on_terminate(int) {
  terminate_asked.store(true, std::memory_order_relaxed);
  pending.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void install() {
  if (depth++ > 0) return;
  for (int k = 0; k < 3; ++k) {
    struct sigaction action {};
    action.sa_handler = kSignals[k] == SIGINT ? on_interrupt : on_terminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read waiting for an answer ends
    sigaction(kSignals[k], &action, &previous[k]);
  }
  pending.store(0);
}

void restore() {
  if (depth == 0 || --depth > 0) return;
  for (int k = 0; k < 3; ++k) sigaction(kSignals[k], &previous[k], nullptr);
}

uint32_t take() { return pending.exchange(0); }

bool terminating() { return terminate_asked.load(std::memory_order_relaxed); }

}  // namespace glint::platform::interrupt
