#include "webshell/task_runtime.h"

#include <asio/detached.hpp>
#include <asio/post.hpp>

#include <atomic>

#include "base/answer_on_drop.h"

namespace kolmi::webshell {
namespace {

constexpr std::size_t worker_threads = 4;
constexpr std::size_t blocking_threads = 16;

// The pools start with their first task, so a run that starts none has no extra threads.
std::atomic<bool> started = false;

// Marks the handle's task ended when the task (or the runtime dropping it) lets go.
struct MarkEnded {
  void operator()(const std::shared_ptr<TaskHandle::State>& state) const {
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
  }
};
using EndMark = AnswerOnDrop<std::shared_ptr<TaskHandle::State>, MarkEnded>;

}  // namespace

namespace detail {

asio::thread_pool& worker_pool() {
  static asio::thread_pool pool(worker_threads);
  started = true;
  return pool;
}

asio::thread_pool& blocking_pool() {
  static asio::thread_pool pool(blocking_threads);
  started = true;
  return pool;
}

}  // namespace detail

void TaskHandle::join() const {
  std::unique_lock lock(state_->mutex);
  state_->ended.wait(lock, [&] { return state_->done; });
}

TaskHandle spawn_task(UniqueFunction<void()> task) {
  auto state = std::make_shared<TaskHandle::State>();
  asio::post(detail::worker_pool(), [task = std::move(task), mark = EndMark(state)]() mutable { task(); });
  return TaskHandle(state);
}

TaskHandle spawn_coroutine(UniqueFunction<Task()> task) {
  auto state = std::make_shared<TaskHandle::State>();
  asio::co_spawn(
      detail::worker_pool(),
      [task = std::move(task), mark = EndMark(state)]() mutable -> Task {
        EndMark held = std::move(mark);
        co_await task();
      },
      asio::detached);
  return TaskHandle(state);
}

void stop_task_runtime() {
  if (!started) return;
  for (asio::thread_pool* pool : {&detail::worker_pool(), &detail::blocking_pool()}) {
    pool->stop();
    pool->join();
  }
}

}  // namespace kolmi::webshell
