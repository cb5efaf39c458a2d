/*
 * Turns host text into one of the Host alternatives. Brackets mean IPv6 whatever the scheme; after
 * that an opaque host is only checked and escaped, while any other is percent-decoded, mapped to
 * ASCII and read as IPv4 when its last label is a number.
 */
#include "url/host_parser.h"

#include "base/text.h"
#include "url/code_points.h"
#include "url/idna.h"
#include "url/ip_address.h"
#include "url/percent_encoding.h"

namespace kolmi::url {

namespace {

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return Host{OpaqueHost{percent_encode(input, EncodeSet::C0Control)}};
}

}  // namespace

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{*address};
  }
  if (is_opaque) {
    // Only this branch accepts an empty host: domain_to_ascii refuses empty input.
    if (input.empty()) return Host{EmptyHost{}};
    return parse_opaque_host(input);
  }
  // The input is valid UTF-8; only percent-decoding can make it invalid, and then each invalid
  // sequence becomes U+FFFD, which domain to ASCII refuses.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = to_valid_utf8(decoded);
    domain = decoded;
  }
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return Host{*address};
  }
  return Host{Domain{std::move(*ascii)}};
}

}  // namespace kolmi::url
