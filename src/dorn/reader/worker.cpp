#include "dorn/reader/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace dorn::reader {

namespace {

// At most this many of the best-scoring clients are offered per round.
constexpr size_t kOffered = 16;

struct Worker {
  std::mutex service_mutex;  // guards the clients and the flags
  std::condition_variable wake;
  std::vector<Client*> clients;
  bool stopping = false;
  std::atomic<bool> wake_requested{
      false};  // set without the service mutex: a missed wake costs one period
  uint64_t tick = 0;
  std::thread thread;
};

// Serialises creating and joining the worker; never taken by the worker.
std::mutex lifecycle_mutex;
Worker* worker = nullptr;
std::atomic<uint32_t> period_ms{200};
std::atomic<bool> paused{false};

// One pass: service the clients by score until none wants more or none
// of the offered ones is free. Called with the service mutex held.
void run_pass(Worker& w) {
  ++w.tick;
  struct Scored {
    uint32_t score;
    Client* client;
  };
  std::vector<Scored> scored;
  for (;;) {
    scored.clear();
    for (Client* c : w.clients)
      if (uint32_t s = c->score(c->data, w.tick)) scored.push_back({s, c});
    if (scored.empty()) return;
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (scored.size() > kOffered) scored.resize(kOffered);
    bool serviced = false;
    for (const Scored& s : scored) {
      std::unique_lock<std::mutex> client_lock(*s.client->mutex, std::try_to_lock);
      if (!client_lock.owns_lock()) continue;
      s.client->service(s.client->data, w.tick);
      serviced = true;
      break;
    }
    if (!serviced) return;
  }
}

void worker_main(Worker* w) {
  std::unique_lock<std::mutex> lock(w->service_mutex);
  while (!w->stopping) {
    w->wake.wait_for(lock, std::chrono::milliseconds(period_ms.load()),
                     [w] { return w->stopping || w->wake_requested; });
    if (w->stopping) break;
    w->wake_requested = false;
    if (!paused) run_pass(*w);
  }
}

}  // namespace

void worker_add_client(Client* client) {
  std::lock_guard<std::mutex> life(lifecycle_mutex);
  if (!worker) {
    worker = new Worker;
    worker->thread = std::thread(worker_main, worker);
  }
  std::lock_guard<std::mutex> lock(worker->service_mutex);
  worker->clients.push_back(client);
}

void worker_remove_client(Client* client) {
  std::lock_guard<std::mutex> life(lifecycle_mutex);
  if (!worker) return;
  bool last = false;
  {
    // Holding the service mutex means the worker is between passes.
    std::lock_guard<std::mutex> lock(worker->service_mutex);
    auto& clients = worker->clients;
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    last = clients.empty();
    if (last) worker->stopping = true;
  }
  if (!last) return;
  worker->wake.notify_all();
  worker->thread.join();
  delete worker;
  worker = nullptr;
}

void worker_wake() {
  std::lock_guard<std::mutex> life(lifecycle_mutex);
  if (!worker) return;
  // Not under the service mutex: a pass may hold it for a while.
  worker->wake_requested = true;
  worker->wake.notify_all();
}

void worker_pause(bool pause) {
  paused = pause;
  std::lock_guard<std::mutex> life(lifecycle_mutex);
  // A pass holds the service mutex from start to end.
  if (worker) {
    std::lock_guard<std::mutex> wait_for_pass(worker->service_mutex);
  }
}

bool worker_running() {
  std::lock_guard<std::mutex> life(lifecycle_mutex);
  return worker != nullptr;
}

void worker_set_period_ms(uint32_t ms) { period_ms = ms ? ms : 1; }

}  // namespace dorn::reader
