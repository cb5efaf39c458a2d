// The command-line switches that read or clear the shared sign-in without a window.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kolmi::signin {

inline constexpr std::string_view kStateSwitch = "--kolmi-signin-state";
inline constexpr std::string_view kSignOutSwitch = "--kolmi-signout";

// When any argument (the program name included) is exactly one of the switches, answers
// it with one line and gives the exit status; the state wins when both are given. None
// when neither is given. Acts whatever KOLMI_SHARED_SIGNIN says.
std::optional<int> answer_signin_switches(std::span<char* const> arguments);

}  // namespace kolmi::signin
