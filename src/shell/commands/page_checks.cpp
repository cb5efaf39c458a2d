/*
 * Answers commands that depend on the panel address. Two test the calling window with is_own_page;
 * the third tests the address it is given and then starts this program's own executable with it,
 * detached.
 */
#include "shell/commands/page_checks.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/os_error.h"
#include "shell/commands/own_page.h"
#include "shell/process/child_process.h"
#include "url/url.h"

namespace kolmi::shell {
namespace {

// Follows the link the kernel keeps for the running process, so the result depends on neither
// argv[0] nor PATH.
kolmi::Expected<std::string, std::string> own_executable() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) {
    if (errno == ENOENT) return kolmi::Unexpected(std::string("no /proc/self/exe available. Is /proc mounted?"));
    return kolmi::Unexpected(os_error_text(errno));
  }
  // readlink cuts a long path without reporting it, so a completely filled buffer may hold only
  // part of one. With a PATH_MAX of 4096, a length of 4095 is accepted and 4096 is refused.
  if (static_cast<std::size_t>(length) == sizeof path) return kolmi::Unexpected(os_error_text(ENAMETOOLONG));
  // readlink writes no terminating zero, so the length has to be passed along.
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

webshell::Reply kolmi_gate_open(const webshell::Window& caller, const url::Address& panel) {
  if (!is_own_page(caller, panel)) return kolmi::Unexpected(std::string(kGateNotOwnPage));
  if (webshell::Result shown = caller.show(); !shown) return kolmi::Unexpected(shown.error());
  return nullptr;
}

webshell::Reply kolmi_app_ready(const webshell::Window& caller, const url::Address& panel) {
  if (!is_own_page(caller, panel)) return kolmi::Unexpected(std::string(kReadyNotOwnPage));
  return nullptr;
}

webshell::Reply kolmi_open_app_window(const url::Address& panel, std::string_view url) {
  if (!panel.parsed) return kolmi::Unexpected(std::string("kolmi_open_app_window: no panel address"));
  std::optional<url::Url> address = url::parse(url);
  if (!address) return kolmi::Unexpected(std::string("bad address"));
  if (!is_on_panel_host(*address, panel)) return kolmi::Unexpected(std::string("foreign host refused"));

  kolmi::Expected<std::string, std::string> program = own_executable();
  if (!program) return kolmi::Unexpected(program.error());
  // The serialised form, so the new instance gets the address as this one understood it.
  ChildCommand command{*program, {address->href()}, ChildOutput::inherit};
  // The error is an operating-system number, turned into text for the page. Success says only that
  // the instance was started, not how it ends.
  if (kolmi::Expected<void, int> started = start_detached(command); !started) {
    return kolmi::Unexpected(os_error_text(started.error()));
  }
  return nullptr;
}

}  // namespace kolmi::shell
