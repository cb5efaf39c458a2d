// Page-load failures and web-process crashes of every web view are answered here: a
// small error page with a way to try again, so the window stays usable.
#pragma once

#include <webkit2/webkit2.h>

#include <vector>

#include "webshell/signal.h"

namespace kolmi::webshell {

void watch_load_failures(WebKitWebView* web_view, std::vector<SignalConnection>& connections);

}  // namespace kolmi::webshell
