// The main window's title: Persian when the user's language is Persian, else "Inbox".
#pragma once

#include <string>
#include <string_view>

#include "shell/start/environment.h"

namespace kolmi::shell {

inline constexpr std::string_view persian_title = "\u0635\u0646\u062F\u0648\u0642\u0650 \u0648\u0631\u0648\u062F\u06CC";
inline constexpr std::string_view default_title = "Inbox";

bool is_persian_locale(std::string_view name);

// Decided from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::string window_title_for_locale(const Environment& environment);

}  // namespace kolmi::shell
