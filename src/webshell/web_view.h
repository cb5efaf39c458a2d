// Creates web views on the application's shared web context.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "base/glib_handle.h"

namespace kolmi::webshell {

// The scripts run in the top frame only, at document start, in order.
GObjectPtr<WebKitWebView> create_web_view(WebKitWebContext* context, const std::vector<std::string>& top_frame_scripts);

// The shared context: persistent website data under the user's data and cache folders,
// in a subfolder named after the application's identifier.
GObjectPtr<WebKitWebContext> create_web_context(const std::string& identifier);

}  // namespace kolmi::webshell
