// The language the main window's page boots in: a two-byte code from the locale, or empty.
#pragma once

#include <string>

#include "shell/start/environment.h"

namespace kolmi::shell {

// From LC_ALL, LC_MESSAGES, LANG in order; LANGUAGE plays no part.
std::string boot_language(const Environment& environment);

}  // namespace kolmi::shell
