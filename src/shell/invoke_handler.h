// The one entry for the shell's own page commands.
#pragma once

#include <string_view>
#include <vector>

#include "webshell/call.h"

namespace kolmi::shell {

// Takes the call when it names one of the shell's commands and answers it, at once or
// from a task; false for any other name, which the framework answers as not found.
bool invoke_handler(webshell::Call call);

// Every name `invoke_handler` takes: its own table's, then the sign-in commands'.
std::vector<std::string_view> handled_command_names();

}  // namespace kolmi::shell
