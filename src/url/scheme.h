// Special schemes and their default ports: https://url.spec.whatwg.org/#special-scheme
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kolmi::url {

// What the parser needs to know of a scheme, decided once when the scheme is set.
enum class SchemeKind : std::uint8_t { NotSpecial, Ftp, File, Http, Https, Ws, Wss };

SchemeKind scheme_kind(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(SchemeKind kind);

}  // namespace kolmi::url
