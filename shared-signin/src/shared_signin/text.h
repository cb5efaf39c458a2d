// Text rules the shared sign-in applies to environment values, files and addresses.
#pragma once

#include <string_view>

namespace kolmi::shared_signin {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Removes Unicode White_Space from both ends. Stops at the first byte that does not
// start a well-formed white-space character, so invalid input is never cut apart.
std::string_view trim_white_space(std::string_view text);

}  // namespace kolmi::shared_signin
