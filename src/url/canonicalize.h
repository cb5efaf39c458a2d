// Canonical forms of URL pattern literals: each literal is run through the URL parser the way
// the same part of a URL of the pattern's scheme is, so it compares equal to what the parser
// gives for matching URLs (https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::url {

std::optional<std::string> canonicalize_protocol(std::string_view value);
std::optional<std::string> canonicalize_hostname(std::string_view value, const std::string& scheme);
std::optional<std::string> canonicalize_port(std::string_view value, const std::string& scheme);
std::optional<std::string> canonicalize_pathname(std::string_view value, const std::string& scheme);
std::optional<std::string> canonicalize_search(std::string_view value, const std::string& scheme);
std::optional<std::string> canonicalize_hash(std::string_view value);

}  // namespace kolmi::url
