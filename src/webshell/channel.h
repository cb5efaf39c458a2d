// The page-command channel of one web view: calls arrive through WebKit's script message
// handler with reply, carry the top frame's key, pass admission, then reach the
// framework's core commands or the application's handler. Every call is answered once.
#pragma once

#include <memory>

namespace kolmi::webshell {

struct AppCore;
struct WindowCore;

// Registers the channel's message handler on the window's web view.
void open_channel(const std::shared_ptr<WindowCore>& window, const std::shared_ptr<AppCore>& app);

}  // namespace kolmi::webshell
