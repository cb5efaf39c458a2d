// Repairs of JSON texts that pages send.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::webshell {

// The text with every "\u" escape of a lone UTF-16 surrogate inside a string turned into
// "\ufffd". A script's JSON.stringify writes lone surrogates that way, and the JSON reader
// refuses them. Nothing when the text holds none.
std::optional<std::string> with_lone_surrogates_replaced(std::string_view json);

// Arrays and objects nested deeper than this are refused: whatever later copies, converts
// or writes a value recurses on the main thread, and no page needs more.
inline constexpr int kMaxPageJsonNesting = 512;

// The value of a page's JSON text, read as nlohmann's reader reads it (same values, same
// number kinds, the last of repeated keys), lone surrogate escapes read as U+FFFD.
// Nothing when the text is not JSON or nests deeper than kMaxPageJsonNesting.
std::optional<nlohmann::json> parse_page_json(std::string_view text);

}  // namespace kolmi::webshell
