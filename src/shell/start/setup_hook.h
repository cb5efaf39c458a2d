// The set-up hook: the application's own state, then the main window.
#pragma once

#include <string>

#include "base/expected.h"
#include "shell/start/setup_main_window.h"
#include "webshell/app.h"

namespace kolmi::shell {

// Registers the empty update state unless one is registered, then builds the main window.
kolmi::Expected<void, std::string> setup_hook(webshell::App& app, const ShellStart& start);

}  // namespace kolmi::shell
