// Every case of the domain-to-ASCII data (toascii.json) and of Unicode's IDNA data as converted
// for URLs (IdnaTestV2.json), through domain to ASCII and as the host of "https://<input>/x".
//
// The data follow a Unicode version later than this machine's ICU. A case may fail only when its
// input holds a code point whose IDNA status changed since; those code points are a closed list
// below, and each one is proved against ICU when the test runs.
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_data.h"
#include "url/idna.h"
#include "url/url.h"

namespace kolmi::url {
namespace {

// What ICU does with the code point on its own: disallow it (icu_ascii is null), or map it to
// icu_ascii where the later Unicode maps it otherwise.
struct LaterUnicodeChange {
  char32_t code_point;
  const char* icu_ascii;
};

constexpr LaterUnicodeChange kLaterUnicodeChanges[] = {
    {0x04C0, nullptr},   // CYRILLIC LETTER PALOCHKA: the data map it to U+04CF
    {0x10A0, nullptr},   // GEORGIAN CAPITAL LETTER AN ... HOE: the data map them to U+2D00 ...
    {0x10A1, nullptr},
    {0x10A3, nullptr},
    {0x10A9, nullptr},
    {0x10AB, nullptr},
    {0x10AC, nullptr},
    {0x10AE, nullptr},
    {0x10B1, nullptr},
    {0x10B5, nullptr},
    {0x10B6, nullptr},
    {0x10B8, nullptr},
    {0x10BA, nullptr},
    {0x10C1, nullptr},
    {0x10C5, nullptr},
    {0x115F, nullptr},   // HANGUL CHOSEONG FILLER: the data ignore it, as the other fillers
    {0x1160, nullptr},   // HANGUL JUNGSEONG FILLER
    {0x17B4, nullptr},   // KHMER VOWEL INHERENT AQ: ignored
    {0x180E, nullptr},   // MONGOLIAN VOWEL SEPARATOR: ignored
    {0x1E9E, "ss"},      // LATIN CAPITAL LETTER SHARP S: the data map it to U+00DF
    {0x206B, nullptr},   // ACTIVATE SYMMETRIC SWAPPING: ignored
    {0x2132, nullptr},   // TURNED CAPITAL F: mapped to U+214E
    {0x2183, nullptr},   // ROMAN NUMERAL REVERSED ONE HUNDRED: mapped to U+2184
    {0xFFA0, nullptr},   // HALFWIDTH HANGUL FILLER: ignored
    {0x1D175, nullptr},  // MUSICAL SYMBOL BEGIN TIE: ignored
    {0x2F868, nullptr},  // CJK COMPATIBILITY IDEOGRAPH-2F868: mapped to U+36FC
    {0x32931, nullptr},  // unassigned in Unicode 15.0, ideographs valid in the data
    {0x32B9A, nullptr},
};

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::vector<char32_t> code_points(const std::string& utf8_text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8_text.size();) {
    const auto lead = static_cast<unsigned char>(utf8_text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8_text[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

struct IcuAnswer {
  std::uint32_t errors;
  std::string ascii;
};

// ICU's UTS #46 ToASCII with the options domain to ASCII opens it with.
IcuAnswer icu_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  char out[256];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out,
                                                sizeof out, &info, &status);
  uidna_close(idna);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return {info.errors, std::string(out, static_cast<std::size_t>(std::max(length, 0)))};
}

TEST(IdnaConformance, EveryListedCodePointIsProvedAgainstIcu) {
  for (const auto& change : kLaterUnicodeChanges) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << std::uppercase
                                      << static_cast<std::uint32_t>(change.code_point));
    const IcuAnswer answer = icu_to_ascii(utf8(change.code_point));
    if (change.icu_ascii == nullptr) {
      EXPECT_NE(answer.errors & UIDNA_ERROR_DISALLOWED, 0u) << "ICU no longer disallows it: drop it from the list";
    } else {
      EXPECT_EQ(answer.errors, 0u);
      EXPECT_EQ(answer.ascii, change.icu_ascii) << "ICU now maps it otherwise: drop it from the list";
    }
  }
}

std::vector<const LaterUnicodeChange*> later_unicode_changes_in(const std::string& input) {
  std::vector<const LaterUnicodeChange*> found;
  for (char32_t c : code_points(input)) {
    for (const auto& change : kLaterUnicodeChanges) {
      if (change.code_point == c) found.push_back(&change);
    }
  }
  return found;
}

std::string describe(const std::optional<std::string>& result) { return result ? "\"" + *result + "\"" : "failure"; }

struct Tally {
  int passed = 0;
  int excused = 0;
};

// Runs every case of a file both ways; a case counts once, as excused if either way fails. The
// listed code points that excused a case are added to excusing.
Tally run_cases(const std::string& file_name, std::set<char32_t>& excusing) {
  Tally tally;
  std::set<char32_t> excusing_here;
  for (const auto& entry : testing::read_test_data(file_name)) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"].get<std::string>();
    // The empty domain cannot be written as a URL host.
    if (input.empty()) continue;
    const std::optional<std::string> expected =
        entry["output"].is_null() ? std::nullopt : std::optional(entry["output"].get<std::string>());

    const std::optional<std::string> direct = domain_to_ascii(input);
    const auto url = parse("https://" + input + "/x");
    const std::optional<std::string> as_host = url ? std::optional(url->host()) : std::nullopt;
    if (direct == expected && as_host == expected) {
      ++tally.passed;
      continue;
    }
    const std::vector<const LaterUnicodeChange*> changes = later_unicode_changes_in(input);
    // A code point ICU disallows can only turn a case the data accept into a failure.
    const bool only_disallowed = std::all_of(changes.begin(), changes.end(),
                                             [](const LaterUnicodeChange* change) { return !change->icu_ascii; });
    if (!changes.empty() && (!only_disallowed || (expected && !direct && !as_host))) {
      ++tally.excused;
      for (const auto* change : changes) excusing_here.insert(change->code_point);
      continue;
    }
    ADD_FAILURE() << file_name << ": input \"" << input << "\" expected " << describe(expected)
                  << ", domain to ASCII gave " << describe(direct) << ", as a host " << describe(as_host);
  }
  std::cout << file_name << ": " << tally.passed << " passed, " << tally.excused << " excused by "
            << excusing_here.size() << " listed code points\n";
  excusing.insert(excusing_here.begin(), excusing_here.end());
  return tally;
}

TEST(IdnaConformance, EveryCasePassesOrHoldsAListedCodePoint) {
  std::set<char32_t> excusing;
  const Tally toascii = run_cases("toascii.json", excusing);
  EXPECT_LE(toascii.excused, 7);
  run_cases("IdnaTestV2.json", excusing);
  for (const auto& change : kLaterUnicodeChanges) {
    EXPECT_TRUE(excusing.count(change.code_point))
        << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(change.code_point)
        << " excuses no case: drop it from the list";
  }
}

}  // namespace
}  // namespace kolmi::url
