// The shared sign-in's log: single lines on standard error behind one prefix.
#pragma once

#include <string>
#include <string_view>

namespace kolmi::signin {

inline constexpr std::string_view kLogPrefix = "[kolmi-signin] ";

// The prefix, the message and a line feed.
std::string signin_log_line(std::string_view message);

// Writes the line with one write, so lines of several threads never interleave.
void write_signin_log(std::string_view message);

}  // namespace kolmi::signin
