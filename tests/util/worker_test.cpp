// The helper thread: tasks run there, one at a time and in the order handed
// over; waiting sees everything a task wrote; stopping finishes the task
// in hand; a stopped worker starts again.
#include "util/worker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(Worker, TasksRunOnOneOtherThreadInTurn) {
  util::Worker worker;
  ASSERT_TRUE(util::worker_start(worker));
  ASSERT_TRUE(util::worker_start(worker)) << "starting again keeps the thread";
  std::vector<int> done;  // written by the tasks, read here after each wait
  std::thread::id where{};
  for (int i = 0; i < 200; ++i) {
    util::worker_post(worker, [&done, &where, i] {
      if (i == 0) where = std::this_thread::get_id();
      EXPECT_EQ(where, std::this_thread::get_id()) << "one long-lived thread";
      done.push_back(i);
    });
    // The caller's own work goes on meanwhile.
    util::worker_wait(worker);
    ASSERT_EQ(done.size(), size_t(i + 1));
    EXPECT_EQ(done.back(), i);
  }
  EXPECT_NE(where, std::this_thread::get_id());
  util::worker_wait(worker);  // nothing handed over: returns at once
}

TEST(Worker, StopFinishesTheTaskInHandAndTheWorkerStartsAgain) {
  std::atomic<int> finished{0};
  auto slow_task = [&finished] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
  };
  {
    util::Worker worker;
    ASSERT_TRUE(util::worker_start(worker));
    util::worker_post(worker, slow_task);
    util::worker_stop(worker);
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(util::worker_start(worker));
    util::worker_post(worker, slow_task);
    util::worker_wait(worker);
    EXPECT_EQ(finished, 2);
    util::worker_post(worker, slow_task);
  }  // the destructor waits for the task still running
  EXPECT_EQ(finished, 3);
}

TEST(Worker, SignalsGoToTheOwnersThreadNotTheHelper) {
  util::Worker worker;
  ASSERT_TRUE(util::worker_start(worker));
  bool interrupt_blocked = false, termination_blocked = false;
  util::worker_post(worker, [&] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    interrupt_blocked = sigismember(&mask, SIGINT) == 1;
    termination_blocked = sigismember(&mask, SIGTERM) == 1;
  });
  util::worker_wait(worker);
  EXPECT_TRUE(interrupt_blocked);
  EXPECT_TRUE(termination_blocked);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0) << "the owner's mask is left as it was";
}

TEST(Worker, ThreadsNeverExceedTheProcessors) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(util::threads_for(1), 1u);
  EXPECT_EQ(util::threads_for(64), processors);
  EXPECT_EQ(util::threads_for(0), std::min(2u, processors));
}

}  // namespace
