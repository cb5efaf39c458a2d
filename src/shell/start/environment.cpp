/*
 * Wraps getenv in a callable that treats a value that is not UTF-8 like an unset variable.
 */
#include "shell/start/environment.h"

#include <cstdlib>

#include "base/text.h"

namespace kolmi::shell {

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace kolmi::shell
