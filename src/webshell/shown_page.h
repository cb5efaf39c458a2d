// The address of the document a web view shows. While a new load is on its way the old
// document is still on screen (and may still call), so its address counts, not the one
// being loaded.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/signal.h"

namespace kolmi::webshell {

// Starts following the web view's loads; `committed` runs on each new document.
void track_shown_page(WebKitWebView* web_view, std::vector<SignalConnection>& connections,
                      std::function<void()> committed);

// No value before the first document has committed.
std::optional<std::string> shown_address(WebKitWebView* web_view);

}  // namespace kolmi::webshell
