// What answers someone exactly once, even when the work that was to answer never does.
#pragma once

#include <optional>
#include <utility>

namespace kolmi {

// Holds the one means of answering (a page call, a callback, a waiter's slot). Whoever
// answers takes it; when the guard is dropped with it still inside (a task that stopped
// on a fault, work that a closed loop or stopped pool dropped), `Fallback` gets it and
// gives the answer for that case, so nobody is left waiting. Moving hands the duty on.
template <class Held, class Fallback>
class AnswerOnDrop {
 public:
  explicit AnswerOnDrop(Held held, Fallback fallback = Fallback())
      : held_(std::move(held)), fallback_(std::move(fallback)) {}
  AnswerOnDrop(AnswerOnDrop&& other) noexcept
      : held_(std::exchange(other.held_, std::nullopt)), fallback_(std::move(other.fallback_)) {}
  AnswerOnDrop(const AnswerOnDrop&) = delete;
  AnswerOnDrop& operator=(const AnswerOnDrop&) = delete;
  AnswerOnDrop& operator=(AnswerOnDrop&&) = delete;
  ~AnswerOnDrop() {
    if (held_) fallback_(std::move(*held_));
  }

  // Only while the means of answering is still inside.
  const Held& held() const { return *held_; }
  // The means of answering, now the caller's to use; nothing when it was taken already.
  std::optional<Held> take() { return std::exchange(held_, std::nullopt); }

 private:
  std::optional<Held> held_;
  [[no_unique_address]] Fallback fallback_;
};

}  // namespace kolmi
