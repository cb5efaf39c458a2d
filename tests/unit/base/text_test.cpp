#include "base/text.h"

#include <gtest/gtest.h>

namespace kolmi {
namespace {

TEST(TextTest, Utf8Validity) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {std::string("a\0b", 3), true},
      {"\xC3\xA9\xE2\x80\x83\xF0\x9F\x98\x80", true},  // é, em space, an emoji
      {"\xF4\x8F\xBF\xBF", true},                     // U+10FFFF
      {"\xC0\xAF", false},                            // overlong "/"
      {"\xE0\x80\xAF", false},                        // overlong in three bytes
      {"\xED\xA0\x80", false},                        // a surrogate
      {"\xF4\x90\x80\x80", false},                    // above U+10FFFF
      {"\xE2\x80", false},                            // cut short
      {"\x80", false},                                // lone continuation byte
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(TextTest, DecodesOneStep) {
  const Utf8Step emoji = decode_utf8_front("\xF0\x9F\x98\x80!");
  EXPECT_TRUE(emoji.valid);
  EXPECT_EQ(emoji.code_point, U'\U0001F600');
  EXPECT_EQ(emoji.length, 4u);
  const Utf8Step cut = decode_utf8_front("\xF0\x9F\x98!");
  EXPECT_FALSE(cut.valid);
  EXPECT_EQ(cut.code_point, kReplacementCharacter);
  EXPECT_EQ(cut.length, 3u);
}

// Each maximal ill-formed subpart is one U+FFFD (the Unicode and WHATWG practice).
TEST(TextTest, RepairsWithOneReplacementPerMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string repaired;
  };
  const Case cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"a\xF0\x9F\x98" "b", "a" + r + "b"},                       // a four-byte form cut short
      {"\xE2\x82", r},                                            // cut short at the end
      {"\xED\xA0\xBD", r + r + r},                                // a surrogate: no subpart is longer than its lead
      {"\xC0\xAF", r + r},                                        // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},                        // above U+10FFFF
      {"\x80\xBF\xFE", r + r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.bytes), c.repaired) << c.bytes;
}

TEST(TextTest, CutsToScalarValues) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(first_scalar_values("abc", 2), "ab");
  EXPECT_EQ(first_scalar_values("ab", 5), "ab");
  EXPECT_EQ(first_scalar_values("\xF0\x9F\x98\x80\xC3\xA9x", 2), "\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_EQ(first_scalar_values("\xED\xA0\xBDz", 2), r + r);  // each replacement counts as one
  EXPECT_EQ(first_scalar_values("a\xE2\x82z", 3), "a" + r + "z");
  EXPECT_EQ(first_scalar_values("abc", 0), "");
}

TEST(TextTest, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  0\n", "0"},
      {"\t\v\f\r x y \xC2\x85", "x y"},
      {"\xC2\xA0\xE3\x80\x80value\xE2\x80\xA8\xE2\x80\xAF", "value"},  // NBSP, ideographic space, LS, NNBSP
      {"\xE1\x9A\x80\xE2\x80\x8A" "v\xE2\x81\x9F\xE2\x80\xA9", "v"},    // U+1680, U+200A, U+205F, U+2029
      {"\xE2\x80\x8B" "zero-width\xE2\x80\x8B", "\xE2\x80\x8B" "zero-width\xE2\x80\x8B"},  // U+200B is no white space
      {"\xE1\xA0\x8E" "x", "\xE1\xA0\x8E" "x"},  // U+180E left White_Space in Unicode 6.3
      {"   ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},          // an invalid byte is never cut apart
      {" \x85 ", "\x85"},          // nor a continuation byte that would end a NEL
      {"x\xE2\x80\xA8\xA8", "x\xE2\x80\xA8\xA8"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace kolmi
