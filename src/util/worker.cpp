// The helper thread of util::Worker.
#include "util/worker.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace util {
namespace {

void run_tasks(Worker& worker) {
  std::unique_lock hold(worker.lock);
  for (;;) {
    worker.changed.wait(hold, [&] { return worker.stopping || worker.task; });
    if (!worker.task) return;  // stopping with nothing handed over
    std::function<void()> task = std::move(worker.task);
    worker.task = nullptr;
    hold.unlock();
    task();  // tasks contain their own failures; see worker_post
    task = nullptr;
    hold.lock();
    worker.busy = false;
    worker.changed.notify_all();
  }
}

}  // namespace

Worker::~Worker() { worker_stop(*this); }

bool worker_start(Worker& worker) {
  if (worker.started) return true;
  worker.stopping = false;
  // The helper blocks every signal (it inherits the mask it is started
  // with): interrupts and terminations reach the owner's thread, whose
  // handlers and interrupted waits expect them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = true;
  try {
    worker.thread = std::thread(run_tasks, std::ref(worker));
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  worker.started = started;
  return started;
}

void worker_post(Worker& worker, std::function<void()> task) {
  std::lock_guard hold(worker.lock);
  worker.task = std::move(task);
  worker.busy = true;
  worker.changed.notify_all();
}

void worker_wait(Worker& worker) {
  std::unique_lock hold(worker.lock);
  worker.changed.wait(hold, [&] { return !worker.busy; });
}

void worker_stop(Worker& worker) {
  if (!worker.started) return;
  {
    std::lock_guard hold(worker.lock);
    worker.stopping = true;
    worker.changed.notify_all();
  }
  worker.thread.join();
  worker.started = false;
  worker.busy = false;
}

unsigned threads_for(unsigned requested) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = requested == 0 ? 2u : requested;
  return std::min(wanted, processors);
}

}  // namespace util
