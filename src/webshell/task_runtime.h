// The asynchronous task runtime: a small worker pool for tasks and a separate blocking pool
// for work that waits (locks, secret store, HTTP). A coroutine task awaits blocking work
// without holding a worker. Tasks reach windows only through the main thread's queue.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "webshell/unique_function.h"

namespace kolmi::webshell {

using Task = asio::awaitable<void>;

// Lets a caller wait for a task's end; dropping it leaves the task running.
class TaskHandle {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void join() const;

 private:
  std::shared_ptr<State> state_;
};

namespace detail {
asio::thread_pool& worker_pool();
asio::thread_pool& blocking_pool();
}  // namespace detail

// A task that runs to its end on a worker.
TaskHandle spawn_task(UniqueFunction<void()> task);
// A coroutine task; it may co_await run_blocking(...) without holding a worker.
TaskHandle spawn_coroutine(UniqueFunction<Task()> task);

// Runs `work` on the blocking pool; the awaiting task resumes on a worker when it is done.
// g++ 12 destroys a temporary with a destructor twice when it is built inside a co_await
// expression (as an argument, say): name the callable and move it in, as done here.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(F work) {
  using R = std::invoke_result_t<F&>;
  // The completion carries an optional so results need not be default-constructible.
  auto on_pool = [work = std::move(work)]() mutable -> asio::awaitable<std::optional<R>> {
    co_return std::optional<R>(work());
  };
  std::optional<R> result =
      co_await asio::co_spawn(detail::blocking_pool().get_executor(), std::move(on_pool), asio::use_awaitable);
  co_return std::move(*result);
}

// Stops both pools and waits for their threads; tasks not yet started are dropped.
void stop_task_runtime();

}  // namespace kolmi::webshell
