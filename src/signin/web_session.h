// Resetting a web view's browsing session after a sign-out.
#pragma once

#include <optional>
#include <string>

#include "webshell/unique_function.h"
#include "webshell/window.h"

namespace kolmi::signin {

// Clears every kind of website data of the window's web context, then loads `address`
// when there is one. The load waits for the clear, so the page is never asked for with
// the old cookies; a failed clear is ignored. `loaded` runs once with whether a load was
// requested: false without an address or when the window or the event loop is gone.
// Callable from any thread.
void clear_data_then_load(const webshell::Window& window, std::optional<std::string> address,
                          webshell::UniqueFunction<void(bool)> loaded);

}  // namespace kolmi::signin
