// One page command as native code sees it: its name, its arguments, the calling window,
// the application, and the responder that answers the page exactly once.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/answer_on_drop.h"
#include "base/expected.h"
#include "webshell/app.h"
#include "webshell/reply.h"
#include "webshell/unique_function.h"
#include "webshell/window.h"

namespace kolmi::webshell {

// What the page passed: a JSON value (an object keyed by parameter name, normally), raw
// bytes, or a text that was not JSON.
struct Arguments {
  struct NotJson {};
  std::variant<nlohmann::json, std::vector<std::uint8_t>, NotJson> value;
};

// Answers the page once. Unanswered when the last owner lets go, it answers with an error,
// so no page promise is left pending.
class ReplySlot {
 public:
  ReplySlot(std::string command, UniqueFunction<void(Reply)> send)
      : send_(std::move(send), EndedUnanswered{std::move(command)}) {}

  // False when the slot was answered already.
  bool answer(Reply reply);

 private:
  struct EndedUnanswered {
    std::string command;
    void operator()(UniqueFunction<void(Reply)> send) const;
  };

  // Calls may be answered from a task thread while the channel still holds the slot.
  std::atomic<bool> answered_ = false;
  AnswerOnDrop<UniqueFunction<void(Reply)>, EndedUnanswered> send_;
};

class Call {
 public:
  Call(std::string command, Arguments arguments, std::shared_ptr<WindowCore> caller, std::shared_ptr<AppCore> app,
       std::shared_ptr<ReplySlot> reply)
      : command_(std::move(command)),
        arguments_(std::move(arguments)),
        caller_(std::move(caller)),
        app_(std::move(app)),
        reply_(std::move(reply)) {}
  Call(Call&&) noexcept = default;
  Call& operator=(Call&&) noexcept = default;

  const std::string& command() const { return command_; }
  const Arguments& arguments() const { return arguments_; }

  // Argument readers. A missing key or JSON null is "not given" for the optional ones.
  // Every error names the command and the key.
  kolmi::Expected<std::string, std::string> required_string(std::string_view key) const;
  // The same reader without a copy; the view lives as long as the call.
  kolmi::Expected<std::string_view, std::string> required_string_view(std::string_view key) const;
  kolmi::Expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  kolmi::Expected<std::optional<float>, std::string> optional_f32(std::string_view key) const;
  kolmi::Expected<std::optional<double>, std::string> optional_f64(std::string_view key) const;
  kolmi::Expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view key) const;
  // Any JSON value under the key; null when the key is missing.
  kolmi::Expected<nlohmann::json, std::string> optional_json(std::string_view key) const;

  // The window whose web view made the call (its only web view).
  kolmi::Expected<Window, std::string> window() const;
  App app() const { return App(app_); }
  template <class T>
  kolmi::Expected<std::shared_ptr<T>, std::string> state() const {
    if (auto found = app().template state<T>()) return found;
    return kolmi::Unexpected(command_ + ": the application holds no state of the type this command needs");
  }

  // Answering consumes the call.
  void answer(Reply reply) &&;
  void resolve(nlohmann::json value) && { std::move(*this).answer(std::move(value)); }
  void reject(std::string error) && { std::move(*this).answer(kolmi::Unexpected(std::move(error))); }

 private:
  kolmi::Expected<const nlohmann::json*, std::string> lookup(std::string_view key) const;
  std::string argument_error(std::string_view key, std::string_view reason) const;

  std::string command_;
  Arguments arguments_;
  std::shared_ptr<WindowCore> caller_;
  std::shared_ptr<AppCore> app_;
  std::shared_ptr<ReplySlot> reply_;
};

std::string not_found_text(std::string_view command);

}  // namespace kolmi::webshell
