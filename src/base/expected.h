// A small stand-in for C++23 std::expected: this toolchain's C++20 library lacks it.
// Only the members the code uses; swap for std::expected when the standard moves on.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace kolmi {

// Marks a value as an error, so a return statement stays clear even where the success and error
// types are the same, as in Expected<std::string, std::string>.
template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// Holds the value at variant index 0 or the error at index 1. Access goes by index, not by type,
// because T and E may be the same type.
template <class T, class E>
class Expected {
 public:
  template <class U = T, class = std::enable_if_t<std::is_constructible_v<T, U&&>>>
  Expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
  Expected(Unexpected<G> error) : state_(std::in_place_index<1>, std::move(error).error()) {}

  bool has_value() const { return state_.index() == 0; }
  // Reports success, not the content: an Expected<bool, E> holding false converts to true, and one
  // holding an empty optional does too. Callers test the content separately, as load_shared_record
  // does with *text.
  explicit operator bool() const { return has_value(); }

  // When asserts are compiled out, std::get still throws on the wrong alternative.
  T& value() & { assert(has_value()); return std::get<0>(state_); }
  const T& value() const& { assert(has_value()); return std::get<0>(state_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!has_value()); return std::get<1>(state_); }
  const E& error() const& { assert(!has_value()); return std::get<1>(state_); }
  E&& error() && { assert(!has_value()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Success without a value.
template <class E>
class Expected<void, E> {
 public:
  // Default construction means success, which is what "return {};" gives.
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> error) : error_(std::move(error).error()), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const E& error() const& { assert(failed_); return error_; }

 private:
  // Stays default-constructed on success, so E needs a default constructor here.
  E error_{};
  bool failed_ = false;
};

}  // namespace kolmi
