// One long-lived helper thread that runs one task at a time for its owner:
// the owner hands a task over, goes on with its own work, and waits for the
// task before it touches what the task touches. Starting a thread per task
// costs more than a movie frame's share of work saves, so the thread stays
// until the worker is stopped or destroyed.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace util {

struct Worker {
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  std::function<void()> task;  // the task handed over and not yet finished
  bool busy = false;           // a task is handed over and not yet finished
  bool stopping = false;
  bool started = false;
  ~Worker();
};

// Starts the thread unless it runs already. False when the system gives no
// thread: the owner then does the work itself.
bool worker_start(Worker& worker);

// Hands `task` to the thread. The previous task must have been waited for.
void worker_post(Worker& worker, std::function<void()> task);

// Waits until the task handed over (if any) has finished.
void worker_wait(Worker& worker);

// Waits for the task and ends the thread; the worker may be started again.
void worker_stop(Worker& worker);

// The number of threads to use when the caller asks for `requested` (0: as
// many as the machine has, at most 2): never more than the processors.
unsigned threads_for(unsigned requested);

}  // namespace util
