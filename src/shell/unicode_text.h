// The few Unicode rules the start-up texts need, from ICU's character data.
#pragma once

#include <string>
#include <string_view>

namespace kolmi::shell {

// Removes leading and trailing White_Space characters; the text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-case mapping, without a locale's special rules.
std::string to_lower_full(std::string_view text);

// A double-quoted script string literal of the text (valid UTF-8): quotes, backslashes and
// line breaks escaped, every other unprintable or grapheme-extending character as \u{hex}.
std::string quote_script_string(std::string_view text);

}  // namespace kolmi::shell
