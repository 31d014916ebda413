#include "platform/terminal/interrupt.h"

#include <signal.h>

#include <atomic>

namespace glint::platform::interrupt {

namespace {

std::atomic<uint32_t> pending{0};
int depth = 0;
struct sigaction previous {};

void on_interrupt(int) { pending.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void install() {
  if (depth++ > 0) return;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read waiting for an answer ends
  sigaction(SIGINT, &action, &previous);
  pending.store(0);
}

void restore() {
  if (depth == 0 || --depth > 0) return;
  sigaction(SIGINT, &previous, nullptr);
}

uint32_t take() { return pending.exchange(0); }

}  // namespace glint::platform::interrupt
