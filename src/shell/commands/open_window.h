// Further windows: a page opens another window of this process on the panel's host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/address.h"
#include "webshell/app.h"
#include "webshell/reply.h"

namespace kolmi::shell {

inline constexpr const char* kDefaultFurtherWindowLabel = "kolmi-game";
// The product name in Persian script.
inline constexpr const char* kDefaultFurtherWindowTitle = "\u06A9\u0644\u0645\u06CC";

// The requested label's ASCII letters, digits, "_" and "-", at most the first 48 of them;
// "kolmi-game" when none is left or none was asked for.
std::string further_window_label(std::optional<std::string_view> requested);

// Opens `url` in a new window, or brings an open window of the same label forward.
// Null, one of the "kolmi_open_window: …" refusals, or the framework's build error.
webshell::Reply kolmi_open_window(const webshell::App& app, const url::Address& panel, std::string_view url,
                               std::optional<double> width,
                               std::optional<double> height, std::optional<std::string> label,
                               std::optional<std::string> title);

}  // namespace kolmi::shell
