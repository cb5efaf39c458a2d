// The built-in panel address and the rule that picks the main window's start address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/address.h"

namespace kolmi::shell {

// The platform's web origin followed by the Inbox panel's path and query.
std::string panel_address();

// The built-in panel address, read once at start-up and handed on from there.
url::Address read_panel_address();

// The first argument after the program name when it is an https address on the panel's
// host, kept exactly as typed beside its parsed form; otherwise the built-in panel address.
url::Address choose_start_address(const url::Address& panel, std::optional<std::string_view> first_argument);

}  // namespace kolmi::shell
