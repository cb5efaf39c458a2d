#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace kolmi::url {

namespace {

bool in_query_set(char32_t c) {
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>';
}

void append_byte_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control:
      return is_c0_control(c) || c > 0x7E;
    case EncodeSet::Fragment:
      return is_c0_control(c) || c > 0x7E || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return in_query_set(c);
    case EncodeSet::SpecialQuery:
      return in_query_set(c) || c == '\'';
    case EncodeSet::Path:
      return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (char byte : bytes) append_byte_escape(out, static_cast<unsigned char>(byte));
}

// Every set holds all non-ASCII code points, so UTF-8 can be encoded byte by byte.

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  for (char byte : utf8) {
    const auto b = static_cast<unsigned char>(byte);
    if (in_encode_set(b, set)) {
      append_byte_escape(out, b);
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                       hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

}  // namespace kolmi::url
