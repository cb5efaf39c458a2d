// The main thread owns every window and web view. Other threads hand it work through a
// queue drained by the default main context, in the order the work was posted.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/answer_on_drop.h"
#include "webshell/unique_function.h"

namespace kolmi::webshell {

// Marks the calling thread as the main thread and opens the queue. Called by the application.
void adopt_main_thread();
// Closes the queue once the event loop has ended: later posts fail, and queued work is
// dropped, which wakes every waiter with no result.
void close_main_queue();

bool is_main_thread();

// Queues work for the main thread. False when the event loop has ended.
bool post_to_main(UniqueFunction<void()> work);

// Holds a GTK or WebKit handle for work that travels between threads. Such work runs on
// the main thread; dropped anywhere else (the loop has ended and the process is going),
// the handle is let go without touching the toolkit.
template <class Handle>
class MainThreadOwned {
 public:
  explicit MainThreadOwned(Handle handle) : handle_(std::move(handle)) {}
  MainThreadOwned(MainThreadOwned&&) noexcept = default;
  MainThreadOwned& operator=(MainThreadOwned&&) noexcept = default;
  ~MainThreadOwned() {
    if (handle_ && !is_main_thread()) static_cast<void>(handle_.release());
  }
  auto get() const { return handle_.get(); }

 private:
  Handle handle_;
};

// Runs work on the main thread and waits for its result; on the main thread it runs at
// once. No result when the event loop ended before the work ran.
template <class F>
auto run_on_main(F work) -> std::optional<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<R>, "run_on_main needs a result; use post_to_main for fire-and-forget work");
  if (is_main_thread()) return work();

  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> value;
    bool finished = false;
    void finish(std::optional<R> result) {
      std::lock_guard lock(mutex);
      value = std::move(result);
      finished = true;
      done.notify_all();
    }
  };
  // Reports "no result" when dropped unrun, so a waiter never hangs on a closed loop.
  struct NoResult {
    void operator()(const std::shared_ptr<Outcome>& outcome) const { outcome->finish(std::nullopt); }
  };
  struct Job {
    F work;
    AnswerOnDrop<std::shared_ptr<Outcome>, NoResult> outcome;
    void operator()() { (*outcome.take())->finish(work()); }
  };

  auto outcome = std::make_shared<Outcome>();
  if (!post_to_main(Job{std::move(work), AnswerOnDrop<std::shared_ptr<Outcome>, NoResult>(outcome)})) return std::nullopt;
  std::unique_lock lock(outcome->mutex);
  outcome->done.wait(lock, [&] { return outcome->finished; });
  return std::move(outcome->value);
}

}  // namespace kolmi::webshell
