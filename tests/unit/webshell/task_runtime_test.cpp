// Tasks waiting for blocking work do not hold the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "webshell/task_runtime.h"

namespace kolmi::webshell {
namespace {

TEST(TaskRuntime, BlockingWorkLeavesWorkersFree) {
  // More tasks than workers, each parked in blocking work until all have got there: only
  // possible when a waiting task gives its worker back.
  constexpr int tasks = 12;
  std::mutex mutex;
  std::condition_variable all_in;
  int inside = 0;
  std::atomic<int> results = 0;
  std::vector<TaskHandle> handles;
  for (int i = 0; i < tasks; ++i) {
    handles.push_back(spawn_coroutine([&, i]() -> Task {
      const int doubled = co_await run_blocking([&, i] {
        std::unique_lock lock(mutex);
        ++inside;
        all_in.notify_all();
        all_in.wait_for(lock, std::chrono::seconds(20), [&] { return inside == tasks; });
        return inside == tasks ? 2 * i : -1;
      });
      if (doubled == 2 * i) ++results;
    }));
  }
  for (const TaskHandle& handle : handles) handle.join();
  EXPECT_EQ(results, tasks);

  std::atomic<bool> ran = false;
  spawn_task([&] { ran = true; }).join();
  EXPECT_TRUE(ran);
}

// Work and results that own memory: each is destroyed exactly once (a second destruction
// of a heap string aborts the test run).
TEST(TaskRuntime, BlockingWorkMayOwnWhatItCarries) {
  std::string answer;
  spawn_coroutine([&answer]() -> Task {
    auto work = [text = std::string(64, 'w')] { return text + std::string(64, 'r'); };
    answer = co_await run_blocking(std::move(work));
  }).join();
  EXPECT_EQ(answer, std::string(64, 'w') + std::string(64, 'r'));
}

}  // namespace
}  // namespace kolmi::webshell
