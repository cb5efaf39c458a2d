// The window control command: a page restores, closes, raises, frames, maximizes or
// fullscreens its own window.
#pragma once

#include <optional>
#include <string_view>

#include "webshell/reply.h"
#include "webshell/window.h"

namespace kolmi::shell {

inline constexpr const char* kWindowCtlUnknownOp = "kolmi_window_ctl: unknown op";

// Runs `op` on the calling window; null, the failed operation's text, or kWindowCtlUnknownOp.
webshell::Reply kolmi_window_ctl(const webshell::Window& window, std::string_view op, std::optional<double> width,
                              std::optional<double> height);

}  // namespace kolmi::shell
