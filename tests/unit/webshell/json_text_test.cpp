/*
 * Checks how JSON text sent by a page is read. One part repairs escapes of unpaired surrogates in
 * the text itself; the other parses a page's text and must agree with nlohmann's parser on values,
 * number kinds and refusals. The two differ on purpose in lone surrogates, which become U+FFFD,
 * and in a nesting limit. Several tests therefore use nlohmann's own result as the expected value.
 */
#include "webshell/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kolmi::webshell {
namespace {

TEST(JsonText, LoneSurrogateEscapesBecomeReplacementCharacters) {
  struct Case {
    const char* text;
    std::optional<std::string> repaired;
  };
  const Case cases[] = {
      {R"({"text":"x\ud800y"})", R"({"text":"x\ufffdy"})"},
      {R"({"text":"\udc00"})", R"({"text":"\ufffd"})"},
      {R"({"text":"\uD83D"})", R"({"text":"\ufffd"})"},
      {R"({"text":"\ud83d\ud83d\ude00"})", R"({"text":"\ufffd\ud83d\ude00"})"},
      {R"({"text":"\ude00\ud83d"})", R"({"text":"\ufffd\ufffd"})"},
      {R"({"\ud800":1})", R"({"\ufffd":1})"},
      {R"(["\ud800", "\\ud800"])", R"(["\ufffd", "\\ud800"])"},
      // Nothing to repair: pairs, escaped backslashes, text outside strings.
      {R"({"text":"\ud83d\ude00"})", std::nullopt},
      {R"({"text":"\\ud800"})", std::nullopt},
      {R"({"text":"\"\ud83d\ude00\""})", std::nullopt},
      {R"({"text":"\u0041"})", std::nullopt},
      {R"(\ud800)", std::nullopt},
      {R"({"text":"cut \ud8)", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_lone_surrogates_replaced(c.text), c.repaired) << c.text;
  }
}

TEST(JsonText, RepairedTextParsesWithTheReplacementCharacter) {
  auto repaired = with_lone_surrogates_replaced(R"({"text":"a\udbffb"})");
  ASSERT_TRUE(repaired);
  EXPECT_EQ(nlohmann::json::parse(*repaired)["text"], "a\xEF\xBF\xBD" "b");
}

// The same value, and every number of the same kind (nlohmann's == equates 0u with 0).
void expect_same(const nlohmann::json& got, const nlohmann::json& want, const std::string& text) {
  // ASSERT leaves this call on a mismatch, before the recursion reads members that the other value
  // may lack.
  ASSERT_EQ(got.type(), want.type()) << text;
  // Comparing the printed text also tells -0.0 from 0.0, which == treats as equal.
  EXPECT_EQ(got.dump(), want.dump()) << text;
  if (want.is_object()) {
    for (auto it = want.begin(); it != want.end(); ++it) expect_same(got.at(it.key()), it.value(), text);
  } else if (want.is_array()) {
    for (std::size_t i = 0; i < want.size(); ++i) expect_same(got.at(i), want.at(i), text);
  }
}

TEST(JsonText, PageJsonIsReadAsTheJsonReaderReadsIt) {
  // Exactly at the limit, which must still be accepted.
  const std::string deep = std::string(kMaxPageJsonNesting, '[') + std::string(kMaxPageJsonNesting, ']');
  // The integers sit on both sides of the 64-bit limits: 18446744073709551615 fits an unsigned
  // integer, while one more has to become a floating-point number. Negative zero, a repeated key,
  // a byte order mark and outer white space are further places where two readers could differ.
  const std::string cases[] = {
      R"({"data":"QUJD","total":3})", R"({"a":{"b":[1,"x",null,true,false]}})",
      "0", "-0", "[0,-0,1]", R"({"n":-0,"m":0})", "-0.0", "[1.5E+3, 1e-400, -0.0e-999, 0.1]",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
      "123456789012345678901234", R"({"a":1,"a":"two"})", "\xEF\xBB\xBF{\"a\":1}",
      R"("\u00e9\ud83d\ude00\n\"\\\/\u0000")", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", " \t\r\n[] ",
      deep,
  };
  for (const std::string& text : cases) {
    auto got = parse_page_json(text);
    ASSERT_TRUE(got) << text.substr(0, 80);
    expect_same(*got, nlohmann::json::parse(text), text.substr(0, 80));
  }
}

TEST(JsonText, PageJsonReadsLoneSurrogatesAsReplacementCharacters) {
  auto got = parse_page_json(R"({"text":"a\ud800b","pair":"\ud83d\ude00"})");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["text"], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ((*got)["pair"], "\xF0\x9F\x98\x80");
}

TEST(JsonText, PageTextsThatAreNotJsonAreRefused) {
  const std::string cases[] = {
      "", " ", "{", R"({"a":1,})", "[1 2]", "1 2", "01", "1.", "+1", "[1e400]", "nul", "truex",
      "\"a\x01\"", "\"\xFF\"", "\"\xED\xA0\x80\"", R"("\x")", R"({"a"})", R"({1:2})", "'a'",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(parse_page_json(text)) << text;
    // Confirms that nlohmann refuses the text as well, so the list holds no rule that applies to
    // page texts alone.
    EXPECT_TRUE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
  }
}

// `levels` arrays and objects, alternating, around `inner`: [{"k":[{"k":…inner…}]}].
std::string nested(int levels, const std::string& inner) {
  std::string open, close;
  // Even steps add an array, odd ones an object, and each closer goes in front of the earlier
  // ones. Two levels around 1 give [{"k":1}].
  for (int i = 0; i < levels; ++i) {
    open += i % 2 ? "{\"k\":" : "[";
    close.insert(0, i % 2 ? "}" : "]");
  }
  return open + inner + close;
}

TEST(JsonText, BothReadingPathsRefuseTheSameNesting) {
  // What sends a text down the second path: a byte order mark, "-0", a lone surrogate.
  const std::pair<std::string, std::string> paths[] = {
      {"", "1"}, {"\xEF\xBB\xBF", "1"}, {"", "-0"}, {"", R"("\ud800")"}};
  for (const auto& [prefix, inner] : paths) {
    for (const std::string& opener : {std::string("["), std::string("{\"k\":")}) {
      const std::string closer = opener == "[" ? "]" : "}";
      // The opener adds one level, so this text is exactly at the limit and the next one a single
      // level over it. Trying both openers puts an array and an object at the deciding level.
      const std::string within = nested(kMaxPageJsonNesting - 1, opener + inner + closer);
      const std::string beyond = nested(kMaxPageJsonNesting, opener + inner + closer);
      EXPECT_TRUE(parse_page_json(prefix + within)) << prefix << inner << opener;
      EXPECT_FALSE(parse_page_json(prefix + beyond)) << prefix << inner << opener;
      // Here the deep part is the second element, after a plain number, and the outer array makes
      // it one level too deep.
      EXPECT_FALSE(parse_page_json(prefix + "[1," + nested(kMaxPageJsonNesting, inner) + "]"))
          << prefix << inner << opener;
    }
  }
}

TEST(JsonText, FarDeeperThanAnyPageCouldSendIsRefused) {
  // Four million levels would exhaust the stack of a reader that calls itself once per level, so
  // the refusal has to come without descending that far. The object form uses an eighth of that,
  // 500,000 levels.
  constexpr std::size_t kLevels = 4'000'000;
  for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
    EXPECT_FALSE(parse_page_json(prefix + std::string(kLevels, '[') + std::string(kLevels, ']')));
    std::string objects;
    for (std::size_t i = 0; i < kLevels / 8; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kLevels / 8, '}');
    EXPECT_FALSE(parse_page_json(prefix + objects));
  }
  EXPECT_TRUE(parse_page_json(R"({"still":"read"})")) << "the reader is fine after such a text";
}

}  // namespace
}  // namespace kolmi::webshell
