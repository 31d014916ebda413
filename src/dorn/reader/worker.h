// The process-wide reading worker: one thread that keeps the rings of all
// open Dorn files filled ahead of their decoders. It is created when the
// first client is added and joined when the last one is removed, so no
// thread outlives the readers (a library unloaded under a running thread
// would crash).
#pragma once

#include <cstdint>
#include <mutex>

namespace dorn::reader {

struct Client {
  std::mutex* mutex = nullptr;  // held by the worker while it services the client
  // How urgently the client wants a step at this tick (0: not now).
  uint32_t (*score)(void* data, uint64_t tick) = nullptr;
  void (*service)(void* data, uint64_t tick) = nullptr;
  void* data = nullptr;
};

void worker_add_client(Client* client);
// After this returns the worker is not inside the client's service and
// never calls it again.
void worker_remove_client(Client* client);
// Runs a pass soon instead of at the end of the period.
void worker_wake();

// Pausing returns once no pass is running; no pass runs until resumed.
void worker_pause(bool paused);

// For tests: whether the thread exists, and the period between passes
// (200 ms unless changed).
bool worker_running();
void worker_set_period_ms(uint32_t ms);

}  // namespace dorn::reader
