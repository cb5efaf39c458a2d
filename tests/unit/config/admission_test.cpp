/*
 * Checks which page commands are admitted, by window label, web-view label and page address. The
 * Admission fixture builds one authority for its suite and turns the grant pointers it returns
 * into list indexes, so a test can name the very grants that let a command through. Later tests
 * take the parts one at a time: which pages count as local, how label patterns match, and how the
 * admission function acts on a table changed by hand. Most are tables of cases run in a loop, with
 * the failing case printed.
 */
#include "config/admission.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/refusal_text.h"
#include "kolmi/build_settings.h"

namespace kolmi::config {
namespace {

std::string str(std::string_view text) { return std::string{text}; }

// Gives the host without scheme or port, so the case tables can rebuild the origin with one part
// changed, such as http for https or port 8443. The parse result is used unchecked, so
// build::web_origin has to be a valid address.
std::string platform_host() { return url::parse(build::web_origin)->hostname(); }

// Hands out a new object on each call, so a test may change its own, as the classification test
// does with frontend_address.
LocalPages app_pages() {
  auto pages = LocalPages::embedded("app://localhost/", {"app"});
  EXPECT_TRUE(pages) << pages.error();
  return *pages;
}

class Admission : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto authority = build_permission_authority(app_pages());
    ASSERT_TRUE(authority) << authority.error();
    // Shared by the tests of the suite and freed in TearDownTestSuite. Tests reach it only through
    // the const accessor below.
    authority_ = new PermissionAuthority(std::move(*authority));
  }
  static void TearDownTestSuite() { delete authority_; }
  static const PermissionAuthority& authority() { return *authority_; }

  // Indexes of the admitting grants in the command's grant list; nothing when refused.
  static std::optional<std::vector<std::size_t>> admitted(std::string_view command,
                                                          std::string_view label,
                                                          std::string_view page) {
    // The same label goes in for window and web view; WebViewLabelDoesNotStandInForTheWindowLabel
    // passes two different ones.
    auto grants = authority().admit(command, label, label, page);
    // The per-web-view form must agree, whatever page its web view was on before.
    auto kept_grants = authority().admit(command, label, label, page, kept_[std::string{label}]);
    // The lists hold pointers into one table, so equal lists mean the very same grants, not merely
    // grants with equal content.
    EXPECT_EQ(kept_grants, grants);
    if (!grants) return std::nullopt;
    // Has to stay a reference: the subtraction below is defined only inside the storage the grants
    // point into, which a copy would not share. A pointer to the second grant gives index 1. at()
    // throws if an admitted command has no entry.
    const auto& list = authority().resolved.allowed_commands.at(std::string{command});
    std::vector<std::size_t> indexes;
    for (const auto* grant : *grants)
      indexes.push_back(static_cast<std::size_t>(grant - list.data()));
    return indexes;
  }

 private:
  static inline PermissionAuthority* authority_ = nullptr;
  // One address per label, created empty by operator[] and never cleared. In the outcome test a
  // label's entry therefore still holds the previous page when the next page begins.
  static inline std::map<std::string, PageAddress> kept_;
};

using Grants = std::vector<std::size_t>;

// Pages by the grants that admit them (0 local, 1 web origin, 2 second origin, 3 sub-domains),
// crossed with window labels. Own and core commands behave alike.
TEST_F(Admission, OutcomeByPageAndLabel) {
  const std::string domain = str(build::platform_domain);
  const std::string host = platform_host();
  // The web origin is admitted twice, by its own grant and by the sub-domain pattern its host also
  // fits. The bare domain fits nothing, because the pattern wants a label and a dot before it.
  // Port 443 is the https default and so the same origin, while 8443 is another one.
  const std::vector<std::pair<std::string, Grants>> pages = {
      {str(build::web_origin), {1, 3}},
      {str(build::web_origin) + "/inbox/thread?id=7#reply", {1, 3}},
      {str(build::web_origin) + ":443/", {1, 3}},
      {str(build::second_origin) + "/login", {2, 3}},
      {"https://other." + domain + "/", {3}},
      {"https://a.b." + domain + "/deep", {3}},
      {"https://" + domain + "/", {}},
      {"http://" + host + "/", {}},
      {"https://" + host + ":8443/", {}},
      {"https://" + host + ".evil.example/", {}},
      {"https://evil" + domain + "/", {}},
      {"https://other.example/", {}},
      {"wss://" + host + "/", {}},
      {"app://localhost/index.html", {0}},
      {"http://127.0.0.1/", {}},
      {"data:text/html,<p>hi</p>", {}},
      {"about:blank", {}},
      {"", {}},
      {"not an address", {}},
  };
  // A star also stands for nothing, so "private-" matches its pattern, while "kolmi-battle" lacks
  // the dash and does not.
  const std::vector<std::pair<std::string, bool>> labels = {
      {"main", true},
      {"kolmi-battle-", true},
      {"kolmi-battle-x", true},
      {"private-", true},
      {"private-x", true},
      {"Main", false},
      {"xmain", false},
      {"mainx", false},
      {"kolmi-battle", false},
      {"kolmi-game", false},
      {"", false},
  };
  const std::vector<std::string> commands = {"tts_speak",           "kolmi_window_ctl",
                                             "plugin:window|title", "kolmi_signin_state",
                                             "plugin:event|listen", "rilo_devtools"};
  for (const auto& [page, grants] : pages) {
    for (const auto& [label, label_matches] : labels) {
      for (const auto& command : commands) {
        SCOPED_TRACE(command + " from \"" + label + "\" on " + page);
        // Refusal is an absent list, not an empty one. An empty list means admitted without a
        // grant, as OwnCommandsWithoutGrantNeedOnlyALocalPage shows.
        auto expected = grants.empty() || !label_matches ? std::nullopt : std::optional{grants};
        EXPECT_EQ(admitted(command, label, page), expected);
      }
      // Names outside the table are refused everywhere, own prefix or not.
      for (const auto* command : {"plugin:window|set_size", "kolmi_not_a_command", "TTS_SPEAK",
                                  "tts_speak ", "plugin:window|", "plugin:core:window|title"}) {
        // Names are compared exactly: other letter case, a trailing space, or the "core:" that
        // table keys leave out is enough to miss.
        EXPECT_FALSE(authority().admit(command, label, label, page)) << command << " on " << page;
      }
    }
  }
}

// The window label comes second and the web-view label third. The grants carry window patterns
// only, so "main" as web-view label does not help the window "kolmi-game", and "kolmi-game" as
// web-view label does not hurt the window "main".
TEST_F(Admission, WebViewLabelDoesNotStandInForTheWindowLabel) {
  const auto page = str(build::web_origin) + "/";
  EXPECT_FALSE(authority().admit("tts_speak", "kolmi-game", "main", page));
  EXPECT_TRUE(authority().admit("tts_speak", "main", "kolmi-game", page));
}

// The kept form sees the web view move between pages and must never answer from the last one.
TEST_F(Admission, KeptPageAddressFollowsTheCurrentAddress) {
  PageAddress kept;
  const auto inbox = str(build::web_origin) + "/inbox";
  // The order is the point of this list: a repeated page, a move to a refused one, an unparsable
  // address twice running, then admitted pages again. Reusing the previous verdict or the previous
  // parsed address would fail one of the steps.
  const std::vector<std::pair<std::string, bool>> visits = {
      {inbox, true},
      {inbox, true},
      {"https://other.example/", false},
      {"not an address", false},
      {"not an address", false},
      {"app://localhost/index.html", true},
      {"http://" + platform_host() + "/", false},
      {inbox, true},
  };
  for (const auto& [page, admitted] : visits) {
    EXPECT_EQ(authority().admit("tts_speak", "main", "main", page, kept).has_value(), admitted)
        << page;
  }
  // The last visit was already the inbox, so true here means that the address is usable, not that
  // it changed.
  EXPECT_TRUE(kept.update(inbox));
  EXPECT_EQ(kept.url().href(), inbox);
}

TEST(LocalPages, Classification) {
  auto with_dev_frontend = app_pages();
  // With a frontend address set, scheme, host and port all have to agree with it: port 1431, no
  // port, or https make a page foreign, while a path outside /ui/ does not.
  with_dev_frontend.frontend_address = *url::parse("http://localhost:1430/ui/");
  auto serving_two = LocalPages::embedded("app://localhost/", {"app", "kolmi-res"});
  ASSERT_TRUE(serving_two);

  struct Case {
    // Only a reference, so the LocalPages objects have to outlive the case array; all of them are
    // locals declared before it.
    const LocalPages& local;
    std::string address;
    bool is_local;
  };
  const auto embedded = app_pages();
  const Case cases[] = {
      {embedded, "app://localhost/index.html", true},
      {embedded, "app://localhost/", true},
      {embedded, "APP://localhost/deep/page?x=1#y", true},
      {embedded, "app://localhost:9/", true},  // same scheme and host: the port is not compared
      {embedded, "app://elsewhere/index.html", true},  // the scheme is one the application serves
      {embedded, "app:index.html", true},
      {embedded, "http://localhost/index.html", false},
      {embedded, "https://localhost/", false},
      {embedded, "http://127.0.0.1/", false},
      {embedded, "data:text/html,hi", false},
      {embedded, "about:blank", false},
      {embedded, "file:///index.html", false},
      {embedded, "blob:app://localhost/1234", false},
      {embedded, str(build::web_origin), false},
      {with_dev_frontend, "http://localhost:1430/ui/index.html", true},
      {with_dev_frontend, "http://localhost:1430/elsewhere", true},  // expressible relative to it
      {with_dev_frontend, "http://localhost:1431/ui/", false},
      {with_dev_frontend, "http://localhost/ui/", false},
      {with_dev_frontend, "http://127.0.0.1:1430/ui/", false},
      {with_dev_frontend, "https://localhost:1430/ui/", false},
      {*serving_two, "kolmi-res://anything/x", true},
      {*serving_two, "kolmi-other://anything/x", false},
  };
  for (const auto& c : cases) {
    auto page = url::parse(c.address);
    ASSERT_TRUE(page) << c.address;
    EXPECT_EQ(is_local_page(c.local, *page), c.is_local) << c.address;
  }
  // A base address that does not parse as a URL gives an error instead of an object that treats no
  // page as local.
  EXPECT_FALSE(LocalPages::embedded("no scheme", {"app"}));
}

TEST(LabelPattern, MatchesTheWholeLabelCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // The text around a star may not overlap: "ab*ba" needs four characters, so "aba" fails and
  // "abba" fits. In "a*bc*bc" on "abcbc" the middle "bc" has to take the first place it finds,
  // leaving the last two letters for the end.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"private-*", "private-", true},
      {"private-*", "private-9", true},
      {"private-*", "private", false},
      {"private-*", "xprivate-1", false},
      {"*", "", true},
      {"*", "anything", true},
      {"*-x", "a-x", true},
      {"*-x", "a-y", false},
      {"ab*ba", "aba", false},
      {"ab*ba", "abba", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "acb", false},
      {"a*bc*bc", "abcbc", true},
      {"a*bc*bc", "abcxbc", true},
      {"a**b", "ab", true},
      {"*a*", "bab", true},
      {"*a*", "bbb", false},
  };
  for (const auto& c : cases) {
    auto pattern = LabelPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " ~ " << c.label;
  }
  // The star is the only wildcard. Other glob characters are turned down when the pattern is
  // parsed, not matched as plain letters.
  for (const auto* text : {"ma?n", "[ab]*", "main]", "a\\*"}) {
    EXPECT_FALSE(LabelPattern::parse(text)) << text;
  }
}

// Tables this application does not build, to show the rules that its own table never reaches.
ResolvedPermissions table_with(bool own_commands_need_grant) {
  // Starts from the application's real catalogue and capability, so the grants are the usual ones
  // and only the rule for own commands differs.
  auto resolved = resolve_capability(build_permission_catalogue(), shell_capability());
  EXPECT_TRUE(resolved) << resolved.error();
  resolved->own_commands_need_grant = own_commands_need_grant;
  // The value sits inside the result object, so without std::move the return would copy the whole
  // table.
  return std::move(*resolved);
}

TEST(AdmissionRules, OwnCommandsWithoutGrantNeedOnlyALocalPage) {
  // With the rule off, a local page gets a present but empty grant list. The name need not be
  // known: "kolmi_not_a_command" has no table entry and still passes.
  const auto table = table_with(false);
  const auto local = app_pages();
  const auto remote = str(build::web_origin) + "/";
  // Local: through without a grant, even under a label no pattern matches.
  EXPECT_EQ(admit_page_command(table, local, "kolmi_not_a_command", "kolmi-game", "kolmi-game",
                               "app://localhost/index.html"),
            std::optional{AdmittingGrants{}});
  // Remote still needs a grant; core commands always do.
  EXPECT_FALSE(admit_page_command(table, local, "tts_speak", "kolmi-game", "kolmi-game", remote));
  // Same command and page as the refusal above, so it was the label that made the difference.
  EXPECT_TRUE(admit_page_command(table, local, "tts_speak", "main", "main", remote));
  EXPECT_FALSE(admit_page_command(table, local, "plugin:window|set_size", "main", "main",
                                  "app://localhost/index.html"));
}

TEST(AdmissionRules, DeniedCommandsRefuseMatchingPagesOnly) {
  auto table = table_with(true);
  // A copy, so the erase below leaves all four grants in the allowed list.
  auto grants = table.allowed_commands.at("tts_speak");
  // Counts on the local grant standing first, the order that EveryKeyHasTheFourGrantsInOrder
  // checks.
  grants.erase(grants.begin());  // deny for the remote origins, not for local pages
  table.denied_commands.emplace("tts_speak", grants);
  const auto local = app_pages();
  // The allowed grants still match this page, so the denial wins over them. The local page matches
  // no denied grant and passes on its own grant.
  EXPECT_FALSE(
      admit_page_command(table, local, "tts_speak", "main", "main", str(build::web_origin)));
  EXPECT_TRUE(admit_page_command(table, local, "tts_speak", "main", "main", "app://localhost/"));
}

TEST(AdmissionRules, RefusalText) {
  EXPECT_EQ(refusal_text("plugin:window|set_size"),
            "Command plugin:window|set_size not allowed by ACL");
  // The name is inserted as it comes, so an empty one leaves two spaces in a row.
  EXPECT_EQ(refusal_text(""), "Command  not allowed by ACL");
}

}  // namespace
}  // namespace kolmi::config
