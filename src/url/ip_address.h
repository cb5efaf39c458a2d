// IPv4 and IPv6 host parsing: https://url.spec.whatwg.org/#concept-ipv4-parser
#pragma once

#include <optional>
#include <string_view>

#include "url/host.h"

namespace kolmi::url {

// Whether a domain's last label is a number, which makes the host an IPv4 address or a failure.
bool ends_in_a_number(std::string_view ascii_domain);

std::optional<Ipv4Address> parse_ipv4(std::string_view ascii_domain);

// The text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

}  // namespace kolmi::url
