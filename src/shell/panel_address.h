// The built-in panel address and the rule that picks the main window's start address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::shell {

// The platform's web origin followed by the Inbox panel's path and query.
std::string panel_address();

// The first argument after the program name when it is an https address on the panel's
// host, exactly as typed; otherwise the built-in panel address.
std::string choose_start_address(std::optional<std::string_view> first_argument);

}  // namespace kolmi::shell
