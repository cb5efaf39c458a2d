#include "shell/start/webkit_switches.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kolmi::shell {

kolmi::Expected<void, std::string> set_webkit_switches() {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    if (std::getenv(name) != nullptr) continue;
    if (setenv(name, "1", 1) != 0) {
      return kolmi::Unexpected(std::string("unable to set the environment variable ") + name + ": " +
                               std::strerror(errno));
    }
  }
  return {};
}

}  // namespace kolmi::shell
