/*
 * Routes a page's call to the function that carries it out. The sign-in commands get the call
 * first, then the name is looked up in a fixed table whose entry gives a body and where it runs. A
 * body reads its arguments, stops at the first one that fails, and returns a reply; the handler
 * then uses up the call by answering it. The panel address is shared, read-only, by calls and
 * tasks alike.
 */
#include "shell/commands/invoke_handler.h"

#include <memory>
#include <string_view>
#include <utility>

#include "shell/commands/open_window.h"
#include "shell/commands/own_page.h"
#include "shell/commands/page_checks.h"
#include "shell/commands/speech_commands.h"
#include "shell/commands/window_ctl.h"
#include "shell/update/update_commands.h"
#include "shell/update/update_installer.h"
#include "shell/update/update_progress.h"
#include "shell/update/update_slot.h"
#include "signin/signin_commands.h"
#include "webshell/main_thread.h"
#include "webshell/reply.h"
#include "webshell/task_runtime.h"

namespace kolmi::shell {
namespace {

using webshell::Call;
using url::Address;
using webshell::Reply;

// Reads one argument, or ends the body with the reader's error.
#define KOLMI_READ(name, reader) \
  auto name = (reader);          \
  if (!name) return kolmi::Unexpected(std::move(name.error()))

// Each read gives an Expected around the value, and the star removes only that layer. A language
// or rate the page left out therefore reaches tts_speak as an empty optional, not as an error.
Reply speak(const Call& call, const Address&) {
  KOLMI_READ(text, call.required_string("text"));
  KOLMI_READ(lang, call.optional_string("lang"));
  KOLMI_READ(rate, call.optional_f32("rate"));
  return tts_speak(*text, std::move(*lang), *rate);
}

Reply stop_speaking(const Call&, const Address&) { return tts_stop(); }
Reply speech_available(const Call&, const Address&) { return tts_available(); }

// Serves both kolmi_gate_open and kolmi_gate_show, which are two names for one action.
Reply gate(const Call& call, const Address& panel) {
  KOLMI_READ(window, call.window());
  return kolmi_gate_open(*window, panel);
}

Reply ready(const Call& call, const Address& panel) {
  KOLMI_READ(window, call.window());
  return kolmi_app_ready(*window, panel);
}

Reply open_app_window(const Call& call, const Address& panel) {
  KOLMI_READ(url, call.required_string("url"));
  return kolmi_open_app_window(panel, *url);
}

// The update commands run what the page hands over, so only the own page may use them,
// and that is settled before anything else they do.
kolmi::Expected<std::shared_ptr<UpdateSlot>, std::string> update_slot_for_own_page(const Call& call,
                                                                                 const Address& panel) {
  // The window is needed for the own-page test, so a call whose window cannot be read ends with
  // that error before the test.
  KOLMI_READ(window, call.window());
  if (!is_own_page(*window, panel)) return kolmi::Unexpected(std::string(kUpdateNotOwnPage));
  return call.state<UpdateSlot>();
}

// The first star on slot opens the Expected, the second the shared pointer; the local copy keeps
// the slot alive during the call. A missing total is passed on as 0.
Reply update_begin(const Call& call, const Address& panel) {
  KOLMI_READ(slot, update_slot_for_own_page(call, panel));
  KOLMI_READ(filename, call.required_string("filename"));
  KOLMI_READ(total, call.optional_u64("total"));
  return kolmi_update_begin(**slot, *filename, total->value_or(0));
}

Reply update_chunk(const Call& call, const Address& panel) {
  KOLMI_READ(slot, update_slot_for_own_page(call, panel));
  KOLMI_READ(data, call.required_string_view("data"));
  const webshell::App app = call.app();
  // Turns each progress report into an event for the page. Exceptions are switched off in the
  // parse, so malformed payload text would give a discarded JSON value instead of throwing through
  // the installer.
  const ProgressSink progress = [app](const UpdateProgress& sent) {
    app.emit(kUpdateProgressEvent, nlohmann::ordered_json::parse(progress_payload(sent), nullptr, false));
  };
  return kolmi_update_chunk(**slot, *data, progress);
}

Reply update_install(const Call& call, const Address& panel) {
  KOLMI_READ(slot, update_slot_for_own_page(call, panel));
  const webshell::App app = call.app();
  ExitScheduler exit;
  // The exit is posted to the main thread instead of being made here, and the caller learns
  // whether posting worked. Both closures hold their own copy of app, so neither depends on this
  // function's frame.
  exit.request_exit = [app](int code) { return webshell::post_to_main([app, code] { app.exit(code); }); };
  return kolmi_update_install(**slot, exit);
}

// All four arguments are read whatever the operation is, so a malformed width fails even a
// "close"; only "size" goes on to use the numbers.
Reply window_ctl(const Call& call, const Address&) {
  KOLMI_READ(window, call.window());
  KOLMI_READ(op, call.required_string("op"));
  KOLMI_READ(width, call.optional_f64("width"));
  KOLMI_READ(height, call.optional_f64("height"));
  return kolmi_window_ctl(*window, *op, *width, *height);
}

Reply open_window(const Call& call, const Address& panel) {
  const webshell::App app = call.app();
  KOLMI_READ(url, call.required_string("url"));
  KOLMI_READ(width, call.optional_f64("width"));
  KOLMI_READ(height, call.optional_f64("height"));
  KOLMI_READ(label, call.optional_string("label"));
  KOLMI_READ(title, call.optional_string("title"));
  return kolmi_open_window(app, panel, *url, *width, *height, std::move(*label), std::move(*title));
}

#undef KOLMI_READ

// Decides where a body runs. The body itself is the same kind of function either way, so moving a
// command means changing its table entry, provided the body may run on that thread.
enum class Runs {
  within_call,  // on the main thread, answered before the handler returns
  task,         // on the task runtime, answered when the task ends
};

// The body is a plain function pointer, so it cannot carry state; whatever it needs comes from the
// call or the panel address.
struct Command {
  std::string_view name;
  Runs runs;
  Reply (*body)(const Call&, const Address& panel);
};

// Names match exactly, case included. An entry here is enough both to have a command handled and
// to have it listed by handled_command_names.
constexpr Command kCommands[] = {
    {"tts_stop", Runs::within_call, stop_speaking},
    {"tts_speak", Runs::within_call, speak},
    {"tts_available", Runs::within_call, speech_available},
    {"kolmi_gate_open", Runs::within_call, gate},
    {"kolmi_gate_show", Runs::within_call, gate},
    {"kolmi_app_ready", Runs::within_call, ready},
    {"kolmi_open_app_window", Runs::within_call, open_app_window},
    {"kolmi_update_begin", Runs::within_call, update_begin},
    {"kolmi_update_chunk", Runs::within_call, update_chunk},
    {"kolmi_update_install", Runs::within_call, update_install},
    {"kolmi_window_ctl", Runs::task, window_ctl},
    {"kolmi_open_window", Runs::task, open_window},
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// name is not in it.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Returning false leaves the call unanswered by this handler; true means it was answered or a task
// now owns it.
bool invoke_handler(const std::shared_ptr<const Address>& panel, Call call) {
  const signin::SigninShell signin_shell{
      [panel](const webshell::Window& window) { return is_own_page(window, *panel); }, *panel};
  if (signin::take_signin_command(call, signin_shell)) return true;
  const Command* command = find_command(call.command());
  if (!command) return false;
  if (command->runs == Runs::within_call) {
    // The reply must be finished before the call is moved: the body still reads its arguments from
    // the call, and answering consumes it.
    Reply reply = command->body(call, *panel);
    std::move(call).answer(std::move(reply));
    return true;
  }
  // The task runs detached; its handle is not kept.
  (void)webshell::spawn_task([call = std::move(call), body = command->body, panel]() mutable {
    // This may run after invoke_handler has returned, so the task owns the call and a share of the
    // panel address. The lambda is mutable because answering moves the call out of it.
    Reply reply = body(call, *panel);
    std::move(call).answer(std::move(reply));
  });
  return true;
}

}  // namespace

// The address is moved once into a shared constant object, so copies of the handler and its tasks
// refer to one address instead of duplicating it.
webshell::InvokeHandler make_invoke_handler(url::Address panel) {
  auto shared = std::make_shared<const Address>(std::move(panel));
  return [shared](Call call) { return invoke_handler(shared, std::move(call)); };
}

// The names are views, not copies; those from the table point at string literals.
std::vector<std::string_view> handled_command_names() {
  std::vector<std::string_view> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  for (std::string_view name : signin::signin_command_names()) names.push_back(name);
  return names;
}

}  // namespace kolmi::shell
