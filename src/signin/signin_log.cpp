#include "signin/signin_log.h"

#include <unistd.h>

#include <cerrno>

namespace kolmi::signin {

std::string signin_log_line(std::string_view message) {
  std::string line;
  line.reserve(kLogPrefix.size() + message.size() + 1);
  line.append(kLogPrefix).append(message).push_back('\n');
  return line;
}

void write_signin_log(std::string_view message) {
  const std::string line = signin_log_line(message);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // nowhere to log to
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace kolmi::signin
