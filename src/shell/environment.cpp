/*
 * Wraps getenv in a callable that gives nothing for a variable that is unset or not UTF-8.
 */
#include "shell/environment.h"

#include <glib.h>

#include <cstdlib>

namespace kolmi::shell {

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace kolmi::shell
