#include "shared_signin/text.h"

#include <gtest/gtest.h>

namespace kolmi::shared_signin {
namespace {

TEST(TextTest, Utf8Validity) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x80\x83\xF0\x9F\x98\x80", true},  // é, em space, an emoji
      {"\xC0\xAF", false},                            // overlong "/"
      {"\xED\xA0\x80", false},                        // a surrogate
      {"\xF4\x90\x80\x80", false},                    // above U+10FFFF
      {"\xE2\x80", false},                            // cut short
      {"\x80", false},                                // lone continuation byte
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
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
      {"\xE2\x80\x8B" "zero-width\xE2\x80\x8B", "\xE2\x80\x8B" "zero-width\xE2\x80\x8B"},  // U+200B is no white space
      {"   ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},  // an invalid byte is never cut apart
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace kolmi::shared_signin
