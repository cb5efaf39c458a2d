// The one entry for the shell's own page commands.
#pragma once

#include <string_view>
#include <vector>

#include "url/address.h"
#include "webshell/app.h"

namespace kolmi::shell {

// The handler that takes a call when it names one of the shell's commands and answers it,
// at once or from a task; false for any other name, which the framework answers as not
// found. The own-page rule and the address checks use `panel`, read once at start-up.
webshell::InvokeHandler make_invoke_handler(url::Address panel);

// Every name the handler takes: its own table's, then the sign-in commands'.
std::vector<std::string_view> handled_command_names();

}  // namespace kolmi::shell
