// Domain to ASCII: https://url.spec.whatwg.org/#concept-domain-to-ascii
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::url {

// UTS #46 ToASCII, non-transitional, without the STD3 rules and the DNS length check, through
// libidn2; std::nullopt on failure, an empty result or a forbidden domain code point.
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace kolmi::url
