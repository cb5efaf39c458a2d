// The one entry for the shell's own page commands.
#pragma once

#include "webshell/call.h"

namespace kolmi::shell {

// Takes the call when it names one of the shell's commands and answers it, at once or
// from a task; false for any other name, which the framework answers as not found.
bool invoke_handler(webshell::Call call);

}  // namespace kolmi::shell
