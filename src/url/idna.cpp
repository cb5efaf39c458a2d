#include "url/idna.h"

#include <idn2.h>

#include <memory>

#include "url/code_points.h"

namespace kolmi::url {

namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lowercase(label.substr(0, 4)) == "xn--";
}

// An ASCII domain whose labels are not Punycode needs no UTS #46 processing beyond lower-casing.
bool needs_unicode_processing(std::string_view domain) {
  std::size_t start = 0;
  while (start <= domain.size()) {
    std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) dot = domain.size();
    if (starts_with_ace_prefix(domain.substr(start, dot - start))) return true;
    start = dot + 1;
  }
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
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
  std::string result;
  if (!needs_unicode_processing(utf8_domain)) {
    result = ascii_lowercase(utf8_domain);
  } else {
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
