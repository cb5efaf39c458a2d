// Every entry of the web-platform-tests URL data: failures must fail, successes must match every
// component. Entries that cannot pass for a reason outside our code are excused below, and each
// reason is proved when the test runs.
#include <idn2.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test_data.h"
#include "url/url.h"

namespace kolmi::url {
namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

// libidn2 applies the IDNA2008 code point rules after the UTS #46 mapping. The URL Standard uses
// UTS #46 alone, which keeps symbols that IDNA2008 disallows. Proof: libidn2 refuses the Unicode
// domain in the mode the parser uses, and the A-label the data expects is that very domain.
void prove_idna2008_refuses(const std::string& unicode_domain, const std::string& expected_ascii) {
  char* raw = nullptr;
  const int to_ascii = idn2_to_ascii_8z(unicode_domain.c_str(), &raw, IDN2_NONTRANSITIONAL);
  std::unique_ptr<char, Idn2Free> ascii(raw);
  EXPECT_EQ(to_ascii, IDN2_DISALLOWED) << "libidn2 now accepts " << unicode_domain << ": drop the excusal";

  char* decoded_raw = nullptr;
  const int to_unicode = idn2_to_unicode_8z8z(expected_ascii.c_str(), &decoded_raw, 0);
  std::unique_ptr<char, Idn2Free> decoded(decoded_raw);
  ASSERT_EQ(to_unicode, IDN2_OK);
  EXPECT_EQ(std::string(decoded.get()), unicode_domain);
}

struct Excusal {
  std::string input;
  std::string reason;
  std::function<void()> prove;
};

const std::vector<Excusal>& excusals() {
  static const std::vector<Excusal> table = {
      {"ftp://%e2%98%83", "libidn2 disallows U+2603 (IDNA2008); UTS #46 maps it to xn--n3h",
       [] { prove_idna2008_refuses("\u2603", "xn--n3h"); }},
      {"https://%e2%98%83", "libidn2 disallows U+2603 (IDNA2008); UTS #46 maps it to xn--n3h",
       [] { prove_idna2008_refuses("\u2603", "xn--n3h"); }},
  };
  return table;
}

const Excusal* find_excusal(const std::string& input) {
  for (const auto& excusal : excusals()) {
    if (excusal.input == input) return &excusal;
  }
  return nullptr;
}

// The differences between an entry and what the parser gave; empty when they agree.
std::string compare(const nlohmann::json& entry) {
  std::optional<Url> base;
  if (entry["base"].is_string()) {
    base = parse(entry["base"].get<std::string>());
    if (!base) return entry.contains("failure") ? "" : "base failed to parse";
  }
  const auto url = parse(entry["input"].get<std::string>(), base ? &*base : nullptr);
  if (entry.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed, expected " + entry["href"].get<std::string>();

  const std::pair<const char*, std::string> components[] = {
      {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
      {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
      {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
      {"hash", url->hash()},         {"origin", url->origin()},
  };
  std::string differences;
  for (const auto& [name, actual] : components) {
    if (!entry.contains(name)) continue;
    const std::string expected = entry[name].get<std::string>();
    if (actual != expected) differences += std::string(name) + ": \"" + actual + "\" != \"" + expected + "\"; ";
  }
  return differences;
}

TEST(UrlConformance, EveryEntryPassesOrIsExcusedWithProof) {
  const auto data = testing::read_test_data("urltestdata.json");
  int passed = 0;
  int failed = 0;
  int excused = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"].get<std::string>();
    const std::string differences = compare(entry);
    const Excusal* excusal = find_excusal(input);
    if (excusal) {
      EXPECT_FALSE(differences.empty()) << "excused entry now passes, drop its excusal: " << input;
      SCOPED_TRACE("proving the excusal of " + input);
      excusal->prove();
      ++excused;
    } else if (differences.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input \"" << input << "\" base " << entry["base"].dump() << ": " << differences;
      ++failed;
    }
  }
  std::cout << "URL conformance: " << passed << " passed, " << failed << " failed, " << excused << " excused\n";
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(excused, static_cast<int>(excusals().size())) << "an excusal names an input the data does not hold";
}

}  // namespace
}  // namespace kolmi::url
