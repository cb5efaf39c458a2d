// The start-up rules that read the environment or the arguments: title, boot language,
// start address. Each table row is one environment or argument.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "kolmi/build_settings.h"
#include "shell/start/boot_language.h"
#include "shell/start/panel_address.h"
#include "shell/start/window_title.h"

namespace kolmi::shell {
namespace {

using Vars = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so it stays usable after the table row is gone. A
// missing name gives nullopt and a name set to "" gives an empty string, so the rules under test
// see the two as different inputs.
Environment environment_of(const Vars& vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

const std::string persian(persian_title);
const std::string inbox(default_title);

TEST(WindowTitle, FollowsLocaleAndFirstLanguage) {
  struct Case {
    Vars vars;
    std::string title;
  };
  // Blank values are passed over in the order LC_ALL, LC_MESSAGES, LANG. A locale of C, C.UTF-8 or
  // POSIX switches LANGUAGE off, but the match is case-sensitive: LANG "c" still lets LANGUAGE
  // "fa" win. In LANGUAGE the first non-blank entry decides, so ":  :fa_IR" is Persian and "en:fa"
  // is not. The last row shows that Unicode blanks are trimmed too.
  const Case cases[] = {
      {{}, inbox},
      {{{"LANG", "fa_IR.UTF-8"}}, persian},
      {{{"LC_ALL", ""}, {"LANG", "fa_IR.UTF-8"}}, persian},
      {{{"LC_ALL", "  "}, {"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US.UTF-8"}}, persian},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fa_IR.UTF-8"}}, inbox},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, inbox},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, inbox},
      {{{"LANG", "C"}, {"LANGUAGE", "fa"}}, inbox},
      {{{"LANG", "c"}}, inbox},
      {{{"LANG", "c"}, {"LANGUAGE", "fa"}}, persian},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}}, persian},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en:fa"}}, inbox},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":  :fa_IR"}}, persian},
      {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "   "}}, persian},
      {{{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "::"}}, persian},
      {{{"LANGUAGE", "fa"}}, inbox},
      {{{"LANG", "\u00A0fa_IR\u3000"}}, persian},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.vars) shown += name + "=[" + value + "] ";
    EXPECT_EQ(window_title_for_locale(environment_of(c.vars)), c.title) << shown;
  }
  EXPECT_EQ(persian.size(), 23u);
}

TEST(WindowTitle, PersianNames) {
  // The language part ends at "-", "_", "@" or ".", ignores case, and may have blanks around the
  // whole value.
  for (const char* name : {"fa", "FA", "fa-AF", "fa@latin", "per_IR", "prs_AF", "pes", "FAS.UTF-8", " fa_IR "}) {
    EXPECT_TRUE(is_persian_locale(name)) << name;
  }
  // A blank before the underscore stays in the language part, so "fa _IR" does not match. The last
  // name ends in a Cyrillic letter that only looks like "a".
  for (const char* name : {"far", "f", "fr_FR", "en", "", "  ", "_fa", "fa _IR", "fa\u00A0_IR", "f\u0430"}) {
    EXPECT_FALSE(is_persian_locale(name)) << name;
  }
}

TEST(BootLanguage, FirstVariableGivingTwoBytes) {
  struct Case {
    Vars vars;
    std::string language;
  };
  // Nothing is trimmed here, unlike for the title: " fa" counts as three bytes and fails.
  // "C.UTF-8" yields one byte, so the search moves on to LANG and finds "de".
  const Case cases[] = {
      {{{"LANG", "fa_IR.UTF-8"}}, "fa"},
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "de"},
      {{{"LANG", "deu_DE"}}, ""},
      {{{"LANG", " fa"}}, ""},
      {{{"LC_MESSAGES", "EN@euro"}}, "en"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "pt-BR"}, {"LANG", "fa"}}, "pt"},
      {{{"LANGUAGE", "fa"}}, ""},
      {{}, ""},
      // Full lower-case mapping: the Kelvin sign becomes one byte, the Cyrillic pair stays two.
      {{{"LANG", "\u212A"}, {"LC_ALL", "\u0414"}}, "\u0434"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.vars) shown += name + "=[" + value + "] ";
    EXPECT_EQ(boot_language(environment_of(c.vars)), c.language) << shown;
  }
}

TEST(StartAddress, AcceptsOnlyHttpsOnThePanelHost) {
  const std::string origin(kolmi::build::web_origin);
  const std::string host = origin.substr(std::string("https://").size());
  std::string upper_host = host;
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string panel = panel_address();
  ASSERT_EQ(panel, origin + "/app/inbox?standalone=1&sv=1.0.0.13");
  const url::Address built_in = read_panel_address();
  ASSERT_EQ(built_in.text, panel);
  ASSERT_TRUE(built_in.parsed);
  const auto chosen = [&](std::optional<std::string_view> argument) {
    const url::Address start = choose_start_address(built_in, argument);
    // The parsed form always belongs to the text beside it.
    EXPECT_EQ(start.parsed, url::parse(start.text)) << start.text;
    return start.text;
  };

  // The argument comes back exactly as typed: letter case, a port, user info or a missing path
  // neither disqualify it nor get normalised.
  const std::string kept[] = {
      origin + "/app/other?x=1#frag",
      "https://" + upper_host + "/app/inbox",
      "HTTPS://" + host + "/",
      "https://" + host + ":8443/app",
      "https://user:pw@" + host + "/app",
      "https://" + host,
  };
  for (const std::string& argument : kept) EXPECT_EQ(chosen(argument), argument);

  // The host must match as a whole, so a prefix such as "sub." and a suffix such as ".evil.test"
  // both fall back to the panel address, as do relative paths, switches and bytes that are not
  // UTF-8.
  const std::string replaced[] = {
      "http://" + host + "/app/inbox", "https://sub." + host + "/", "https://" + host + ".evil.test/",
      "/app/inbox", "inbox", "--kolmi-other", "", "https://", "file:///etc/passwd",
      std::string("https://") + host + "/\xff\xfe",
  };
  for (const std::string& argument : replaced) EXPECT_EQ(chosen(argument), panel) << argument;
  EXPECT_EQ(chosen(std::nullopt), panel);
}

}  // namespace
}  // namespace kolmi::shell
