// Work handed to the main thread runs there, in order, and waiters never hang on a closed loop.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "webshell/main_thread.h"

namespace kolmi::webshell {
namespace {

// Drains the default context on this thread until `done`.
void pump_until(const std::atomic<bool>& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

TEST(MainThread, RunsPostedWorkInOrderAndAnswersWaiters) {
  adopt_main_thread();
  std::vector<int> order;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) post_to_main([&order, i] { order.push_back(i); });
    std::optional<bool> on_main = run_on_main([] { return is_main_thread(); });
    EXPECT_EQ(on_main, std::optional<bool>(true));
    EXPECT_FALSE(is_main_thread());
    done = true;
    g_main_context_wakeup(nullptr);
  });
  pump_until(done);
  worker.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(run_on_main([] { return 7; }), std::optional<int>(7));  // at once on the main thread
  close_main_queue();
}

TEST(MainThread, ClosedQueueRefusesAndReleasesWaiters) {
  adopt_main_thread();
  std::atomic<bool> waiting = false;
  std::optional<int> answer = 1;
  std::thread worker([&] {
    waiting = true;
    answer = run_on_main([] { return 5; });
  });
  while (!waiting) std::this_thread::yield();
  // Whether the worker posted before or after the close, it must come back without a value.
  close_main_queue();
  worker.join();
  EXPECT_FALSE(answer.has_value());
  EXPECT_FALSE(post_to_main([] {}));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
}  // namespace kolmi::webshell
