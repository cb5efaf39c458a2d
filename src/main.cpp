// Process entry: environment, start address, title, configuration thread, then the event loop.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "config/embedded_assets.h"
#include "shell/commands/invoke_handler.h"
#include "shell/start/app_settings.h"
#include "shell/start/context_thread.h"
#include "shell/start/environment.h"
#include "shell/start/panel_address.h"
#include "shell/start/setup_hook.h"
#include "shell/start/webkit_switches.h"
#include "shell/start/window_title.h"
#include "signin/switches.h"
#include "webshell/app.h"

// Returns the status of the sign-in switches, 101 when a start-up step fails, or else the code the
// event loop ended with.
int main(int argc, char** argv) {
  using namespace kolmi;

  // Answered before the environment is touched or anything of the shell starts.
  if (auto status = signin::answer_signin_switches({argv, static_cast<std::size_t>(argc)})) return *status;

  if (auto switches = shell::set_webkit_switches(); !switches) {
    std::fprintf(stderr, "%s\n", switches.error().c_str());
    return 101;
  }
  // argv[0] is the program itself, so an address can only come from argv[1]. kolmi_open_app_window
  // passes its address to a new instance in this position.
  const auto first_argument = argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt;
  // Both addresses are read here once; everything after start-up is handed the values.
  url::Address panel = shell::read_panel_address();
  // Uses the panel address while it is still intact; it is moved into the invoke handler below.
  shell::ShellStart start{shell::window_title_for_locale(shell::process_environment()),
                          shell::choose_start_address(panel, first_argument)};

  webshell::AppBuilder builder;
  // After this statement both start and panel have been moved from and must not be read again.
  builder.setup([start = std::move(start)](webshell::App& app) { return shell::setup_hook(app, start); })
      .invoke_handler(shell::make_invoke_handler(std::move(panel)));

  auto context = shell::build_context_on_thread(config::embedded_assets());
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().message.c_str());
    // A failed build prints the message and this second line; other kinds of failure print the
    // message alone.
    if (context.error().kind == shell::ContextFailure::Kind::BuildFailed) {
      std::fprintf(stderr, "creating the application context failed\n");
    }
    return 101;
  }

  // Consumes the builder and the context, so this can run only once.
  auto code = std::move(builder).run(shell::app_settings(std::move(*context)));
  if (!code) {
    std::fprintf(stderr, "error while running kolmi desktop shell: %s\n", code.error().c_str());
    return 101;
  }
  return *code;
}
