// Percent-encoding: https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolmi::url {

// Each set contains the ones before it, except that special-query adds to query and path
// adds to query (https://url.spec.whatwg.org/#c0-control-percent-encode-set).
enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

namespace detail {

constexpr bool in_query_set(unsigned c) {
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>';
}

constexpr bool in_set(unsigned c, EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control:
      return c <= 0x1F || c > 0x7E;
    case EncodeSet::Fragment:
      return c <= 0x1F || c > 0x7E || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return in_query_set(c);
    case EncodeSet::SpecialQuery:
      return in_query_set(c) || c == '\'';
    case EncodeSet::Path:
      return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

// One bit per set for every byte: every set holds all non-ASCII code points, so UTF-8 is
// encoded byte by byte.
inline constexpr std::array<std::uint8_t, 256> kEncodeSetBits = [] {
  std::array<std::uint8_t, 256> bits{};
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned set = 0; set <= static_cast<unsigned>(EncodeSet::Userinfo); ++set) {
      if (in_set(c, static_cast<EncodeSet>(set))) bits[c] |= static_cast<std::uint8_t>(1U << set);
    }
  }
  return bits;
}();

}  // namespace detail

constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (detail::kEncodeSetBits[byte] >> static_cast<unsigned>(set)) & 1U;
}

// Appends "%XX" for one byte.
void append_escaped_byte(std::string& out, unsigned char byte);

// UTF-8 percent-encodes valid UTF-8 and appends it; runs that need no escape are copied whole.
void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set);

std::string percent_encode(std::string_view utf8, EncodeSet set);

// Percent-decodes bytes; "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace kolmi::url
