// Domain to ASCII: https://url.spec.whatwg.org/#concept-domain-to-ascii
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::url {

// An all-ASCII domain is only ASCII-lower-cased (xn-- labels too); any other goes through ICU's
// UTS #46 ToASCII, nontransitional, with the bidi and joiner checks and without the STD3 rules,
// the hyphen checks and the DNS length checks. std::nullopt on failure, an empty result or a
// forbidden domain code point in the result.
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace kolmi::url
