/*
 * Maps a domain to its ASCII form in two tiers. A table-driven pass lower-cases the domain and
 * collects the kinds of byte it met; that settles an all-ASCII domain. Anything else goes to ICU,
 * whose result is checked again for forbidden code points. The ICU object and the tables are built
 * on first use and then shared.
 */
#include "url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "url/code_points.h"

namespace kolmi::url {

namespace {

struct UidnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS #46 object is immutable once opened, so one serves every thread.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, UidnaClose> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    // A failed open leaves null for the life of the process: it is not tried again, so non-ASCII
    // domains are then refused while ASCII ones still work.
    if (U_FAILURE(status)) {
      uidna_close(opened);
      opened = nullptr;
    }
    return std::unique_ptr<UIDNA, UidnaClose>(opened);
  }();
  return idna.get();
}

// The URL Standard runs ToASCII with CheckHyphens and VerifyDnsLength off: these errors do not count.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> uts46_to_ascii(std::string_view utf8_domain) {
  const UIDNA* idna = uts46();
  // The bound keeps the doubled buffer size within int32_t, the type ICU takes lengths in.
  if (!idna || utf8_domain.size() > INT32_MAX / 4) return std::nullopt;
  const auto length = static_cast<int32_t>(utf8_domain.size());
  // Punycode output is rarely longer than the UTF-8 input; one retry covers the rest.
  std::string out(std::max<std::size_t>(utf8_domain.size() * 2, 64), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Each attempt needs a fresh status: ICU functions do nothing when handed one that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t written = uidna_nameToASCII_UTF8(idna, utf8_domain.data(), length, out.data(),
                                                   static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second attempt has room for exactly
    // that; another overflow ends the loop with none.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    // info.errors is separate from status: a domain can convert without a failing status and still
    // be invalid.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return std::nullopt;
}

enum class AsciiDomain { LowerCased, Forbidden, NotAscii };

// Lower-cases an all-ASCII domain into out and checks it for forbidden domain code points, in
// one pass without branches per byte.
AsciiDomain lowercase_ascii_domain(std::string_view domain, std::string& out) {
  enum ByteKind : std::uint8_t { kForbidden = 1, kNonAscii = 2 };
  struct Tables {
    std::array<std::uint8_t, 256> kinds{};
    std::array<char, 256> lower{};
  };
  static const Tables kTables = [] {
    Tables tables;
    for (char32_t c = 0; c < 256; ++c) {
      if (c >= 0x80) {
        tables.kinds[c] = kNonAscii;
      } else if (is_forbidden_domain_code_point(c)) {
        tables.kinds[c] = kForbidden;
      }
      tables.lower[c] = static_cast<char>(ascii_lower(c));
    }
    return tables;
  }();
  out.assign(domain);
  unsigned seen = 0;
  for (char& byte : out) {
    const auto c = static_cast<unsigned char>(byte);
    // The kinds are separate bits, so ORing them lets two tests after the loop stand for a branch
    // on each byte.
    seen |= kTables.kinds[c];
    byte = kTables.lower[c];
  }
  // A non-ASCII code point sends the whole domain to UTS #46, forbidden ASCII or not.
  if ((seen & kNonAscii) != 0) return AsciiDomain::NotAscii;
  return (seen & kForbidden) != 0 ? AsciiDomain::Forbidden : AsciiDomain::LowerCased;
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
  std::string lowered;
  switch (lowercase_ascii_domain(utf8_domain, lowered)) {
    case AsciiDomain::LowerCased:
      return lowered;
    case AsciiDomain::Forbidden:
      return std::nullopt;
    case AsciiDomain::NotAscii:
      break;
  }
  // ICU gets the original text, not `lowered`, and does its own case mapping.
  std::optional<std::string> result = uts46_to_ascii(utf8_domain);
  // A lone soft hyphen (U+00AD) maps to nothing, and kIgnoredErrors lets the empty label pass, so
  // emptiness has to be tested here.
  if (!result || result->empty()) return std::nullopt;
  // The mapping can produce forbidden ASCII that the input did not hold: a fullwidth percent sign
  // (U+FF05) becomes "%".
  for (char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace kolmi::url
