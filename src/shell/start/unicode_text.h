// The Unicode rules the start-up texts need beyond base/text.h, from ICU's character data.
#pragma once

#include <string>
#include <string_view>

namespace kolmi::shell {

// Full Unicode lower-case mapping, without a locale's special rules.
std::string to_lower_full(std::string_view text);

// A double-quoted script string literal of the text (valid UTF-8): quotes, backslashes and
// line breaks escaped, every other unprintable or grapheme-extending character as \u{hex}.
std::string quote_script_string(std::string_view text);

}  // namespace kolmi::shell
