#pragma once

#include <string_view>

namespace kolmi::scripts {

// The script injected into the top frame of every panel window, after the globals lines.
// Built into the binary from page.js, with the platform domain filled in.
std::string_view page_script();

}  // namespace kolmi::scripts
