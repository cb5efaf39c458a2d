// Every entry of the web-platform-tests URL data: failures must fail, successes must match every
// component. Entries marked relativeTo fail for want of a base, and run with the null base they give.
#include <iostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test_data.h"
#include "url/url.h"

namespace kolmi::url {
namespace {

// The differences between an entry and what the parser gave; empty when they agree.
std::string compare(const nlohmann::json& entry) {
  std::optional<Url> base;
  if (entry["base"].is_string()) {
    base = parse(entry["base"].get<std::string>());
    // A base that does not parse makes the whole call fail.
    if (!base) return entry.value("failure", false) ? "" : "base failed to parse";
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

TEST(UrlConformance, EveryEntryPasses) {
  const auto data = testing::read_test_data("urltestdata.json");
  int passed = 0;
  int failed = 0;
  int relative_to = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    if (entry.contains("relativeTo")) {
      ASSERT_TRUE(entry["base"].is_null()) << entry.dump();
      ASSERT_TRUE(entry.value("failure", false)) << entry.dump();
      ++relative_to;
    }
    const std::string differences = compare(entry);
    if (differences.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input \"" << entry["input"].get<std::string>() << "\" base " << entry["base"].dump() << ": "
                    << differences;
      ++failed;
    }
  }
  std::cout << "URL conformance: " << passed << " passed (" << relative_to << " relativeTo), " << failed
            << " failed\n";
  EXPECT_GT(relative_to, 0);
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace kolmi::url
