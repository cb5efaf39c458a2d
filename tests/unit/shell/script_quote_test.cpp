// The quoting rule that turns a text into one script string literal.
#include <gtest/gtest.h>

#include <string>

#include "scripts/page_script.h"
#include "shell/start/initialization_script.h"
#include "shell/start/unicode_text.h"

namespace kolmi::shell {
namespace {

TEST(ScriptQuote, EscapesWhatWouldBreakTheLiteral) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"https://a.test/p?q=1", "\"https://a.test/p?q=1\""},
      {"a\"b\\c\td", "\"a\\\"b\\\\c\\td\""},
      {"it's", "\"it's\""},
      {"\r\n", "\"\\r\\n\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {std::string("\0" "1", 2), "\"\\u{0}1\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"\u2028\u2029", "\"\\u{2028}\\u{2029}\""},
      {"a\u00A0b\u3000", "\"a\\u{a0}b\\u{3000}\""},
      {"\u200B\u200D\uFEFF", "\"\\u{200b}\\u{200d}\\u{feff}\""},
      {"e\u0301", "\"e\\u{301}\""},
      {"\uE000", "\"\\u{e000}\""},
      {"\U000E0020", "\"\\u{e0020}\""},
      {"\u0635\u0646\u062F\u0648\u0642\u0650", "\"\u0635\u0646\u062F\u0648\u0642\\u{650}\""},
      {"\U0001F600 fa", "\"\U0001F600 fa\""},
  };
  // The quoted form labels a failure, since the raw text may hold control or invisible characters.
  for (const Case& c : cases) EXPECT_EQ(quote_script_string(c.text), c.quoted) << c.quoted;
}

// The globals come before the page script, so they are set by the time it runs. An empty language
// still defines its global as "", while an absent one leaves the whole line out. The quote in the
// first address shows that values pass through the quoting rule.
TEST(InitializationScript, GlobalsThenPageScript) {
  const std::string page(scripts::page_script());
  EXPECT_EQ(initialization_script("https://a.test/x\"y", std::string("fa")),
            "window.__QK_PANEL_URL=\"https://a.test/x\\\"y\";\nwindow.__QK_BOOT_LANG=\"fa\";\n" + page);
  EXPECT_EQ(initialization_script("https://a.test/", std::string()),
            "window.__QK_PANEL_URL=\"https://a.test/\";\nwindow.__QK_BOOT_LANG=\"\";\n" + page);
  EXPECT_EQ(initialization_script("https://a.test/", std::nullopt), "window.__QK_PANEL_URL=\"https://a.test/\";\n" + page);
}

}  // namespace
}  // namespace kolmi::shell
