// The one script of the shell's own in a panel window: the page globals, then the page script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::shell {

// "window.__QK_PANEL_URL=…;", in the main window also "window.__QK_BOOT_LANG=…;", each
// quoted as a script string and ended by a line feed, then the page script unchanged.
std::string initialization_script(std::string_view panel_url, std::optional<std::string_view> boot_language);

}  // namespace kolmi::shell
