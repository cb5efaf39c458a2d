// The base64 reading of the installer pieces a page hands over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::shell {

// Standard alphabet; tab, line feed, carriage return and space are skipped; the first "="
// ends the input; any other byte makes the whole piece invalid (nothing). Padding is not
// required and left-over bits are dropped.
std::optional<std::string> decode_base64_chunk(std::string_view data);

}  // namespace kolmi::shell
