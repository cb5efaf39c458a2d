// The framework's file drag-and-drop handler: drags of local files over a web view are
// taken from WebKit and told to the page as the events below; other drags go to WebKit.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/signal.h"

namespace kolmi::webshell {

inline constexpr const char* drag_enter_event = "webshell://drag-enter";
inline constexpr const char* drag_over_event = "webshell://drag-over";
inline constexpr const char* drag_drop_event = "webshell://drag-drop";
inline constexpr const char* drag_leave_event = "webshell://drag-leave";

// Sends one of the events above to the page of this web view alone.
using DropEventSink = std::function<void(const char* event, nlohmann::ordered_json payload)>;

void handle_file_drops(WebKitWebView* web_view, std::vector<SignalConnection>& connections, DropEventSink send);

// The absolute local paths of the `file:` addresses of a URI list, in order; other
// addresses and files on other hosts are left out.
std::vector<std::string> local_file_paths(const char* const* uris);

}  // namespace kolmi::webshell
