// Reading the process environment as the start-up rules see it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kolmi::shell {

// A variable's value when it is set and valid UTF-8; otherwise nothing.
using Environment = std::function<std::optional<std::string>(const char* name)>;

Environment process_environment();

}  // namespace kolmi::shell
