// The address of the document a web view shows. While a new load is on its way the old
// document is still on screen (and may still call), so its address counts, not the one
// being loaded.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/signal.h"

namespace kolmi::webshell {

// Starts following the web view's loads; `committed` runs on each new document.
void track_shown_page(WebKitWebView* web_view, std::vector<SignalConnection>& connections,
                      std::function<void()> committed);

// Whether a move of the address from `shown` to `next` stays within the shown document's
// origin, as the URL parser reads both (an explicit default port is no port). False when
// either does not parse.
bool within_shown_origin(std::string_view shown, std::string_view next);

// No value before the first document has committed.
std::optional<std::string> shown_address(WebKitWebView* web_view);

}  // namespace kolmi::webshell
