// Remote origin grants: the three patterns built from the platform's settings, the syntax that
// is refused, and the web-platform-tests entries that fall inside the supported syntax.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "test_data.h"
#include "url/pattern.h"

namespace kolmi::url {
namespace {

// The origin has to parse, since the result is dereferenced unchecked.
std::string host_of(const std::string& origin) { return parse(origin)->hostname(); }

std::string upper(std::string text) {
  // The cast comes first because std::toupper is undefined for negative values, which a signed
  // char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Builds the patterns afresh before each test from the build settings. Their order in patterns_ is
// part of the contract: matches() reports one digit per pattern by position, and the expected
// strings in the tests are read the same way.
class OriginPatterns : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto settings = testing::read_build_settings();
    web_origin_ = settings["web_origin"].get<std::string>();
    second_origin_ = settings["second_origin"].get<std::string>();
    domain_ = settings["platform_domain"].get<std::string>();
    for (const std::string& text : {web_origin_, second_origin_, "https://*." + domain_}) {
      auto pattern = Pattern::parse(text);
      // A fatal failure here leaves SetUp, and the test body is then not run, so tests can count
      // on three patterns.
      ASSERT_TRUE(pattern) << text << ": " << pattern.error();
      patterns_.push_back(*pattern);
    }
  }

  // Which of the three patterns, in order, match the address.
  std::string matches(const std::string& address) const {
    const auto url = parse(address);
    // A distinct word keeps an address that does not parse from passing as "000", which means
    // parsed but not granted.
    if (!url) return "unparsable";
    std::string out;
    for (const auto& pattern : patterns_) out += pattern.test(*url) ? '1' : '0';
    return out;
  }

  std::string web_origin_;
  std::string second_origin_;
  std::string domain_;
  std::vector<Pattern> patterns_;
};

TEST_F(OriginPatterns, MatchTheGrantedOriginsOnly) {
  const std::string web_host = host_of(web_origin_);
  const std::string second_host = host_of(second_origin_);
  struct Case {
    std::string address;
    std::string expected;  // platform origin, second origin, any sub-domain
  };
  // The platform's origin is itself a sub-domain of the platform domain, hence "101": its own
  // pattern and the wildcard both match. The wildcard needs a dot before the domain, so neither
  // the bare domain nor "evil" glued to its front matches. An explicit ":443" is the https default
  // and disappears in parsing, while other ports, schemes and a trailing dot on the host make a
  // different origin.
  const Case cases[] = {
      {web_origin_, "101"},
      {web_origin_ + "/app/inbox?standalone=1&sv=1#top", "101"},
      {web_origin_ + ":443/x", "101"},
      {"https://" + upper(web_host) + "/", "101"},
      {"https://user:secret@" + web_host + "/", "101"},
      {second_origin_ + "/login?next=%2F#f", "011"},
      {"https://a." + domain_ + "/", "001"},
      {"https://a.b." + domain_ + "/deep/path", "001"},
      {"https://" + domain_ + "/", "000"},
      {"https://evil" + domain_ + "/", "000"},
      {"https://" + web_host + ".evil.example/", "000"},
      {"https://" + web_host + "./", "000"},
      {"http://" + web_host + "/", "000"},
      {"wss://" + web_host + "/", "000"},
      {"https://" + web_host + ":8443/", "000"},
      {"https://" + second_host + ":444/", "000"},
      {"https://a." + domain_ + ":8443/", "000"},
      {"app://localhost/index.html", "000"},
      {"file:///index.html", "000"},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.address), c.expected) << c.address;
}

TEST(Pattern, WideningLeavesNamedPathsSearchesAndHashes) {
  struct Case {
    const char* text;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  // A component the text leaves out is widened to "*", and so are a bare "/" and an empty "?" or
  // "#". One that is named stays as written after canonicalization: "/a b/../c*" drops the "a b"
  // segment and keeps its closing wildcard, giving "/c*".
  const Case cases[] = {
      {"https://h.example", "*", "*", "*"},
      {"https://h.example/", "*", "*", "*"},
      {"https://h.example/?#", "*", "*", "*"},
      {"https://h.example?q", "*", "q", "*"},
      {"https://h.example/app", "/app", "*", "*"},
      {"https://h.example/app/*", "/app/*", "*", "*"},
      {"https://h.example/a b/../c*#f", "/c*", "*", "f"},
      {"https://h.example/c?x*", "/c", "x*", "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto pattern = Pattern::parse(c.text);
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern->pathname().serialize(), c.pathname);
    EXPECT_EQ(pattern->search().serialize(), c.search);
    EXPECT_EQ(pattern->hash().serialize(), c.hash);
    // The port is not widened: with none given it stays empty, which stands for the scheme's
    // default.
    EXPECT_EQ(pattern->port().serialize(), "");
  }
  const auto app = Pattern::parse("https://h.example/app/*");
  // The literal part is "/app/" with its slash. The wildcard may match nothing after it, but
  // "/app" and "/apps/" lack that prefix.
  EXPECT_TRUE(app->test(*parse("https://h.example/app/")));
  EXPECT_TRUE(app->test(*parse("https://h.example/app/x/y?q#f")));
  EXPECT_FALSE(app->test(*parse("https://h.example/app")));
  EXPECT_FALSE(app->test(*parse("https://h.example/apps/")));
}

TEST(Pattern, LiteralsAreCanonicalizedLikeUrls) {
  // The literal is split after \xBC because a hex escape takes as many hex digits as follow, and
  // the "c" of "cher" would be read as one.
  const auto pattern = Pattern::parse("HTTPS://B\xC3\xBC" "cher.Example:443/%7e a/./b?q r#s t");
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->protocol().serialize(), "https");
  EXPECT_EQ(pattern->hostname().serialize(), "xn--bcher-kva.example");
  EXPECT_EQ(pattern->port().serialize(), "");
  // An existing escape keeps its spelling, the space is encoded and the "." segment is removed.
  EXPECT_EQ(pattern->pathname().serialize(), "/%7e%20a/b");
  EXPECT_TRUE(pattern->test(*parse("https://b\xC3\xBC" "cher.example/%7e a/b?q r#s t")));
  EXPECT_EQ(Pattern::parse("https://*.B\xC3\xBC" "cher.example")->hostname().serialize(), "*.xn--bcher-kva.example");
  // Leading zeros do not count, so 0443 is the https default and becomes empty. Under http the
  // default is 80, and 443 stays.
  EXPECT_EQ(Pattern::parse("https://h.example:0443")->port().serialize(), "");
  EXPECT_EQ(Pattern::parse("http://h.example:443")->port().serialize(), "443");
}

TEST(Pattern, OtherSyntaxIsAnError) {
  const char* refused[] = {
      "https://{a.}?h.example",     // group and modifier
      "https://(a|b).h.example",    // regular expression
      "https://h.example/:id",      // named part
      "https://h.example/a+",       // modifier
      "https://h.example/*?",       // modifier on a wildcard
      "https://h.example/\\*",      // escape
      "https://h.example/a*b",      // wildcard inside a literal
      "https://h.example/**",
      "https://*",                  // a host of any name
      "https://a*.h.example",
      "https://h.*.example",
      "https://h.example:*",
      "*://h.example",
      "http{s}://h.example",
      "https://user@h.example",
      "https://u:p@h.example",
      "http://[::1]/",
      "https://h.example:8a/",
      "https://h.example:65536/",
      "https://h example/",
      "https://h%zz.example/",
      "https:h.example",
      "/app/inbox",
      "h.example",
      "",
  };
  for (const char* text : refused) {
    const auto pattern = Pattern::parse(text);
    // A fatal check, because error() below may only be read when parsing has failed.
    ASSERT_FALSE(pattern) << text << " parsed";
    EXPECT_TRUE(pattern.error().starts_with("invalid URL pattern: ")) << pattern.error();
  }
}

// Selection: one constructor string, no base URL or options, in the supported syntax (a literal
// scheme, a literal host that may begin with "*.", a port of digits, literal path, search and
// hash that may end in "*").
bool in_supported_syntax(const nlohmann::json& entry) {
  // Static, so the expression is compiled once for all entries. The host class leaves out ":" and
  // "@", which keeps credentials out and lets only digits follow a colon.
  static const std::regex syntax(
      R"(^[A-Za-z][A-Za-z0-9+.\-]*://(\*\.)?[^*\\(){}:+?@/#\[\]]*(:[0-9]*)?)"
      R"((/[^*\\(){}:+?#]*\*?)?(\?[^*\\(){}:+?#]*\*?)?(#[^*\\(){}:+?]*\*?)?$)");
  const auto& arguments = entry["pattern"];
  // The order matters: the size and type are checked before the string is read. The search for
  // "*?" is needed because the expression accepts "/a*?q" as a path ending in a wildcard plus a
  // search, whereas the pattern syntax reads "*?" as a modifier.
  return arguments.size() == 1 && arguments[0].is_string() &&
         std::regex_match(arguments[0].get<std::string>(), syntax) &&
         arguments[0].get<std::string>().find("*?") == std::string::npos;
}

std::string expected_component(const nlohmann::json& entry, const std::string& name) {
  const auto& expected = entry["expected_obj"];
  // An explicit expectation wins, then the list of components that must be exactly empty; whatever
  // neither mentions is expected to be a full wildcard.
  if (expected.contains(name)) return expected[name].get<std::string>();
  const auto empty = entry.value("exactly_empty_components", nlohmann::json::array());
  for (const auto& component : empty) {
    if (component == name) return "";
  }
  return "*";
}

TEST(PatternConformance, EntriesInTheSupportedSyntax) {
  const auto data = testing::read_test_data("urlpatterntestdata.json");
  int selected = 0;
  for (const auto& entry : data) {
    if (!in_supported_syntax(entry)) continue;
    ++selected;
    const std::string text = entry["pattern"][0].get<std::string>();
    SCOPED_TRACE(text);
    const auto init = parse_constructor_string(text);
    if (entry["expected_obj"] == "error") {
      // Either step may refuse the text; compile runs only if the first one succeeded.
      EXPECT_FALSE(init && Pattern::compile(*init));
      continue;
    }
    ASSERT_TRUE(init) << init.error();
    const auto pattern = Pattern::compile(*init);
    ASSERT_TRUE(pattern) << pattern.error();
    // The pointers refer into `pattern`, which outlives the loop over them.
    const std::pair<const char*, const ComponentPattern*> components[] = {
        {"protocol", &pattern->protocol()}, {"hostname", &pattern->hostname()}, {"port", &pattern->port()},
        {"pathname", &pattern->pathname()}, {"search", &pattern->search()},     {"hash", &pattern->hash()},
    };
    for (const auto& [name, component] : components) {
      EXPECT_EQ(component->serialize(), expected_component(entry, name)) << name;
    }
    // Credentials are outside the supported syntax, so these two lines check the entry, not the
    // pattern: it must not expect anything narrower.
    EXPECT_EQ(expected_component(entry, "username"), "*");
    EXPECT_EQ(expected_component(entry, "password"), "*");

    const auto inputs = entry.value("inputs", nlohmann::json::array());
    // Entries without a string input, or whose match is itself an error, end after the component
    // checks.
    if (inputs.empty() || !inputs[0].is_string() || entry["expected_match"] == "error") continue;
    std::optional<Url> base;
    if (inputs.size() > 1) base = parse(inputs[1].get<std::string>());
    const auto url = parse(inputs[0].get<std::string>(), base ? &*base : nullptr);
    // A null expected_match means no match, and an input that does not parse as a URL counts as no
    // match too.
    EXPECT_EQ(url && pattern->test(*url), !entry["expected_match"].is_null()) << inputs[0];
  }
  std::cout << "URL pattern conformance: " << selected << " entries in the supported syntax\n";
  // Without this, a selection that accepted no entry would pass without testing anything.
  EXPECT_GT(selected, 0);
}

}  // namespace
}  // namespace kolmi::url
