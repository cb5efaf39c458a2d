// The own-page test: the application's panel, over https on the panel's host, in the main window.
#pragma once

#include <string_view>

#include "url/address.h"
#include "webshell/window.h"

namespace kolmi::shell {

// Asks the window for the address it shows now; false when it cannot tell.
bool is_own_page(const webshell::Window& window, const url::Address& panel);

// The rule on a window label and the address its web view shows. The port, the user
// information, the path, the query and the fragment play no part.
bool is_own_page_address(std::string_view label, std::string_view current_address, const url::Address& panel);

// True when `address` is https on the host of the built-in panel address.
bool is_on_panel_host(const url::Url& address, const url::Address& panel);

}  // namespace kolmi::shell
