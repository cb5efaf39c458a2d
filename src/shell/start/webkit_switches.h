// WebKit's rendering switches, set to "1" unless the user set them.
#pragma once

#include <string>

#include "base/expected.h"

namespace kolmi::shell {

// Runs before any other thread exists and before GTK or WebKit start.
kolmi::Expected<void, std::string> set_webkit_switches();

}  // namespace kolmi::shell
