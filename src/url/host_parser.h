// The host parser: https://url.spec.whatwg.org/#concept-host-parser
#pragma once

#include <optional>
#include <string_view>

#include "url/host.h"

namespace kolmi::url {

// input is the UTF-8 text between the authority's "@" and its port or path.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

}  // namespace kolmi::url
