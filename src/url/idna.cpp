#include "url/idna.h"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <memory>

#include "url/code_points.h"

namespace kolmi::url {

namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

enum class AsciiDomain { LowerCased, Forbidden, NeedsUnicodeProcessing };

// Lower-cases an ASCII domain into out in one pass. A domain with a non-ASCII code point or a
// Punycode label needs UTS #46 processing instead.
AsciiDomain lowercase_ascii_domain(std::string_view domain, std::string& out) {
  enum ByteKind : std::uint8_t { kPlain, kForbidden, kDot, kNonAscii };
  static const auto kKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (char32_t c = 0; c < 256; ++c) {
      if (c >= 0x80) {
        kinds[c] = kNonAscii;
      } else if (is_forbidden_domain_code_point(c)) {
        kinds[c] = kForbidden;
      } else if (c == '.') {
        kinds[c] = kDot;
      }
    }
    return kinds;
  }();
  if (starts_with_ace_prefix(domain)) return AsciiDomain::NeedsUnicodeProcessing;
  out.assign(domain);
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    switch (kKinds[c]) {
      case kPlain:
        break;
      case kForbidden:
        return AsciiDomain::Forbidden;
      case kDot:
        if (starts_with_ace_prefix(domain.substr(i + 1))) return AsciiDomain::NeedsUnicodeProcessing;
        break;
      case kNonAscii:
        return AsciiDomain::NeedsUnicodeProcessing;
    }
    out[i] = static_cast<char>(ascii_lower(c));
  }
  return AsciiDomain::LowerCased;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || is_c0_control(c) || c == '%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view utf8_domain) {
  if (utf8_domain.empty()) return std::nullopt;
  std::string result;
  switch (lowercase_ascii_domain(utf8_domain, result)) {
    case AsciiDomain::LowerCased:
      return result;
    case AsciiDomain::Forbidden:
      return std::nullopt;
    case AsciiDomain::NeedsUnicodeProcessing:
      break;
  }
  {
    // libidn2 reads a NUL-terminated string: a NUL inside would cut the domain short.
    if (utf8_domain.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string input(utf8_domain);
    char* raw = nullptr;
    const int rc = idn2_to_ascii_8z(input.c_str(), &raw, IDN2_NONTRANSITIONAL);
    std::unique_ptr<char, Idn2Free> output(raw);
    if (rc != IDN2_OK || !output) return std::nullopt;
    result = output.get();
  }
  if (result.empty()) return std::nullopt;
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace kolmi::url
