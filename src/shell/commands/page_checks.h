// Page checks of the application's own page, and new instances of the program.
#pragma once

#include <string_view>

#include "url/address.h"
#include "webshell/reply.h"
#include "webshell/window.h"

namespace kolmi::shell {

inline constexpr const char* kGateNotOwnPage = "gate: not the application's own page";
inline constexpr const char* kReadyNotOwnPage = "ready: not the application's own page";

// kolmi_gate_open and kolmi_gate_show: the own page asks for its window to be shown.
webshell::Reply kolmi_gate_open(const webshell::Window& caller, const url::Address& panel);

// The own page says it is ready; only the check itself has an effect on the answer.
webshell::Reply kolmi_app_ready(const webshell::Window& caller, const url::Address& panel);

// Starts this program again, on its own, with the parsed `url` as its one argument when it
// is an https address on the panel's host.
webshell::Reply kolmi_open_app_window(const url::Address& panel, std::string_view url);

}  // namespace kolmi::shell
