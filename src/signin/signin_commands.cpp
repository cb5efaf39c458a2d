#include "signin/signin_commands.h"

#include <optional>
#include <utility>
#include <variant>

#include "base/answer_on_drop.h"
#include "shared_signin/directory.h"
#include "shared_signin/marker.h"
#include "shared_signin/shared_signin.h"
#include "signin/last_seen_sign_out.h"
#include "signin/signin_log.h"
#include "signin/signin_workers.h"
#include "signin/web_session.h"
#include "webshell/task_runtime.h"

namespace kolmi::signin {
namespace ss = shared_signin;

namespace {

constexpr const char* kNotOwnPage = "no";
constexpr const char* kWorkerFailed = "worker";

// A task's call; answered "worker" when the task ends without answering it, as when it
// stopped on a fault or the runtime dropped it.
class PendingCall {
 public:
  explicit PendingCall(webshell::Call call) : call_(std::move(call)) {}

  const webshell::Call& call() const { return call_.held(); }
  void answer(webshell::Reply reply) { std::move(*call_.take()).answer(std::move(reply)); }
  void reject(std::string text) { answer(kolmi::Unexpected(std::move(text))); }

 private:
  struct RejectUnanswered {
    void operator()(webshell::Call call) const { std::move(call).reject(kWorkerFailed); }
  };
  AnswerOnDrop<webshell::Call, RejectUnanswered> call_;
};

// What a worker gives the page: its flag, or its failure's text.
template <class Failure, class Text>
webshell::Reply worker_reply(const kolmi::Expected<bool, Failure>& result, Text text) {
  if (!result) return kolmi::Unexpected(text(result.error()));
  return nlohmann::json(*result);
}

std::string failure_text(const ss::SigninFailure& failure) { return failure.text(); }

using StoreWorker = kolmi::Expected<bool, ss::SigninFailure> (*)(const ss::SigninDir&, const std::string&);

// Mint and share: the own page hands one text to its worker.
webshell::Task store_body(PendingCall pending, SigninShell shell, const char* argument, StoreWorker worker) {
  auto window = pending.call().window();
  if (!window) co_return pending.reject(window.error());
  auto text = pending.call().required_string(argument);
  if (!text) co_return pending.reject(text.error());
  if (!shell.is_own_page(*window)) co_return pending.reject(kNotOwnPage);
  if (!ss::shared_signin_enabled()) co_return pending.answer(false);
  try {
    auto work = [dir = ss::signin_dir(), text = std::move(*text), worker] { return worker(dir, text); };
    auto result = co_await webshell::run_blocking(std::move(work));
    pending.answer(worker_reply(result, failure_text));
  } catch (...) {
    pending.reject(kWorkerFailed);
  }
}

struct ForgetFailure {
  std::string text;
  bool signed_out = false;  // the record went, only the marker is missing
};
using ForgetResult = kolmi::Expected<bool, ForgetFailure>;

// The task side shared by both forget commands.
asio::awaitable<ForgetResult> run_forget_worker() {
  if (!ss::shared_signin_enabled()) co_return false;
  try {
    auto work = [dir = ss::signin_dir()] { return forget_shared_record(dir); };
    auto result = co_await webshell::run_blocking(std::move(work));
    if (!result) co_return kolmi::Unexpected(ForgetFailure{result.error().failure.text(), result.error().signed_out});
    co_return *result;
  } catch (...) {
    co_return kolmi::Unexpected(ForgetFailure{kWorkerFailed});
  }
}

webshell::Task forget_body(PendingCall pending) {
  ForgetResult result = co_await run_forget_worker();
  pending.answer(worker_reply(result, [](const ForgetFailure& failure) { return failure.text; }));
}

webshell::Task forget_here_body(PendingCall pending, SigninShell shell) {
  auto window = pending.call().window();
  if (!window) co_return pending.reject(window.error());
  if (!shell.is_own_page(*window)) co_return pending.reject(kNotOwnPage);
  ForgetResult result = co_await run_forget_worker();
  // A sign-out that only missed its marker happened here all the same.
  if (!result && !result.error().signed_out) co_return pending.answer(kolmi::Unexpected(result.error().text));

  // This app acts on its own sign-out now; the watcher must not do it again.
  last_seen_sign_out.exchange(ss::read_signed_out_at(ss::signin_dir()));
  write_signin_log("forget: this app clears its cookies now");
  std::optional<std::string> panel;
  if (shell.panel_address.parsed) panel = shell.panel_address.parsed->href();
  webshell::Reply reply = worker_reply(result, [](const ForgetFailure& failure) { return failure.text; });
  clear_data_then_load(*window, std::move(panel),
                       [pending = std::move(pending), reply = std::move(reply)](bool) mutable {
                         pending.answer(std::move(reply));
                       });
}

template <class Body>
void spawn(Body body) {
  (void)webshell::spawn_coroutine(std::move(body));
}

}  // namespace

void signin_state_reply(webshell::Call call, const SigninShell& shell) {
  auto window = call.window();
  if (!window) return std::move(call).reject(window.error());
  if (!shell.is_own_page(*window)) return std::move(call).reject(kNotOwnPage);
  bool signed_in = false;
  if (ss::shared_signin_enabled()) {
    signed_in = std::holds_alternative<ss::SharedRecord>(ss::load_shared_record(ss::make_shared_signin()));
  }
  std::move(call).resolve({{"signed_in", signed_in}});
}

void spawn_signin_mint(webshell::Call call, SigninShell shell) {
  spawn([pending = PendingCall(std::move(call)), shell = std::move(shell)]() mutable {
    return store_body(std::move(pending), std::move(shell), "access", mint_shared_record);
  });
}

void spawn_signin_share(webshell::Call call, SigninShell shell) {
  spawn([pending = PendingCall(std::move(call)), shell = std::move(shell)]() mutable {
    return store_body(std::move(pending), std::move(shell), "ticket", adopt_shared_record);
  });
}

void spawn_signin_forget(webshell::Call call) {
  spawn([pending = PendingCall(std::move(call))]() mutable { return forget_body(std::move(pending)); });
}

void spawn_signin_forget_here(webshell::Call call, SigninShell shell) {
  spawn([pending = PendingCall(std::move(call)), shell = std::move(shell)]() mutable {
    return forget_here_body(std::move(pending), std::move(shell));
  });
}

namespace {

struct SigninCommand {
  std::string_view name;
  void (*start)(webshell::Call call, const SigninShell& shell);
};

constexpr SigninCommand kSigninCommands[] = {
    {"kolmi_signin_state", signin_state_reply},
    {"kolmi_signin_mint", [](webshell::Call call, const SigninShell& shell) { spawn_signin_mint(std::move(call), shell); }},
    {"kolmi_signin_share", [](webshell::Call call, const SigninShell& shell) { spawn_signin_share(std::move(call), shell); }},
    {"kolmi_signin_forget", [](webshell::Call call, const SigninShell&) { spawn_signin_forget(std::move(call)); }},
    {"kolmi_signin_forget_here",
     [](webshell::Call call, const SigninShell& shell) { spawn_signin_forget_here(std::move(call), shell); }},
};

}  // namespace

bool take_signin_command(webshell::Call& call, const SigninShell& shell) {
  for (const SigninCommand& command : kSigninCommands) {
    if (command.name == call.command()) {
      command.start(std::move(call), shell);
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> signin_command_names() {
  std::vector<std::string_view> names;
  for (const SigninCommand& command : kSigninCommands) names.push_back(command.name);
  return names;
}

}  // namespace kolmi::signin
