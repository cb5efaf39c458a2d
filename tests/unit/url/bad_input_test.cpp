// Arbitrary bytes give a URL or a failure; run under the sanitizers as well.
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"

namespace kolmi::url {
namespace {

// U+FFFD as its three UTF-8 bytes, percent-encoded. The search for it is case-sensitive, so the
// hex digits have to be upper case as in the serialized URL.
constexpr const char* kReplacement = "%EF%BF%BD";

// Counts occurrences that do not overlap, resuming after the end of each match. An empty `what`
// would keep finding itself at the same place and never finish.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(BadInput, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    int replacements;
  };
  // A sequence that starts well and is cut short gives one replacement, while bytes that cannot
  // continue a sequence are replaced one by one. So F0 9F 98 counts 1, but in E0 80 AF the 80 is
  // not allowed after E0 and the count is 3.
  const Case cases[] = {
      {"\x80", 1},              // lone continuation byte
      {"\xC0\xAF", 2},          // overlong "/"
      {"\xE0\x80\xAF", 3},      // overlong, three bytes
      {"\xED\xA0\x80", 3},      // an encoded surrogate
      {"\xF4\x90\x80\x80", 4},  // above U+10FFFF
      {"\xF0\x9F\x98", 1},      // truncated at the end of input
      {"\xE2\x82x", 1},         // truncated before an ASCII byte
      {"\xFF\xFE", 2},
  };
  for (const auto& c : cases) {
    // The prefixes put the bytes in a path, a query, a fragment and an opaque path in turn.
    for (const std::string prefix : {"https://h/", "https://h/?", "https://h/#", "sc:"}) {
      SCOPED_TRACE(prefix + c.bytes);
      const auto url = parse(prefix + c.bytes);
      ASSERT_TRUE(url);
      EXPECT_EQ(count(url->href(), kReplacement), c.replacements) << url->href();
    }
    EXPECT_FALSE(parse("https://" + c.bytes + "/")) << "U+FFFD is not a valid domain code point";
    EXPECT_FALSE(parse("https://a" + c.bytes + "b.example/"));
  }
}

TEST(BadInput, NulBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length; a plain const char* would end at the first NUL
  // and the test would see a shorter input.
  EXPECT_FALSE(parse("https://a\0b.example/"s));
  EXPECT_FALSE(parse("https://a%00b.example/"s));
  EXPECT_FALSE(parse("sc://a\0b/"s));
  EXPECT_FALSE(parse("https://\xC3\xA4\0.example/"s)) << "a NUL must not cut a Unicode domain short";
  EXPECT_EQ(parse("https://h/a\0b?c\0d#e\0f"s)->href(), "https://h/a%00b?c%00d#e%00f");
  EXPECT_EQ(parse("\0https://h/\0"s)->href(), "https://h/") << "leading and trailing C0 controls are trimmed";
  EXPECT_FALSE(parse("htt\0ps://h/"s));
}

TEST(BadInput, EveryByteInEveryComponent) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string b(1, static_cast<char>(byte));
    for (const std::string& input :
         {"https://u" + b + ":p" + b + "@h" + b + "x/p" + b + "?q" + b + "#f" + b, "sc://h" + b + "/" + b,
          "file:///" + b + ":/x", b + "://h", "http://[::" + b + "]/", "http://1.2.3" + b + "/"}) {
      const auto url = parse(input);
      // Failure is an accepted answer for any byte; only inputs that parse have to survive a
      // second parse unchanged.
      if (!url) continue;
      const auto again = parse(url->href());
      ASSERT_TRUE(again) << "the serialization does not parse: " << input;
      EXPECT_EQ(again->href(), url->href()) << "serialization is not stable: " << input;
    }
  }
}

TEST(BadInput, OneMebibyteInputs) {
  const std::string long_run(1 << 20, 'a');
  // The extra one is the leading "/" here and the "?" in the search below; an opaque path has no
  // such prefix.
  EXPECT_EQ(parse("https://h/" + long_run)->pathname().size(), long_run.size() + 1);
  EXPECT_EQ(parse("https://h/?" + long_run)->search().size(), long_run.size() + 1);
  EXPECT_EQ(parse("sc:" + long_run)->pathname().size(), long_run.size());
  EXPECT_EQ(parse("https://" + long_run + "/")->hostname().size(), long_run.size())
      << "no DNS length limit on ASCII domains";
  // A value this long would overflow any integer type, so it has to be refused while digits are
  // read, not wrapped into range.
  EXPECT_FALSE(parse("https://h:" + std::string(1 << 20, '9') + "/"));
  // The digits amount to 443, the default for https, so the port is dropped.
  EXPECT_EQ(parse("https://h:" + std::string(1 << 20, '0') + "443/")->port(), "") << "leading zeros of a port";
  EXPECT_FALSE(parse("https://1." + std::string(1 << 20, '1') + "/"));
  EXPECT_FALSE(parse("http://[" + std::string(1 << 20, ':') + "]/"));
  EXPECT_TRUE(parse("https://" + std::string(1 << 20, '.') + "/").has_value());

  std::string wide(1 << 20, '\0');
  // Cycles through 0x80 to 0xFF in rising order. No lead byte is followed by a valid continuation
  // (C2 is followed by C3, and FF by 80), so every byte becomes its own replacement.
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char>(0x80 + i % 0x80);
  const auto url = parse("https://h/" + wide);
  ASSERT_TRUE(url);
  EXPECT_EQ(count(url->pathname(), kReplacement), static_cast<int>(wide.size()));
  EXPECT_FALSE(parse("https://\xC3\xA4" + wide + "/"));
}

TEST(BadInput, DeepDotDotChains) {
  std::string ups;
  for (int i = 0; i < 200000; ++i) ups += "../";
  // There are far more ".." segments than directories; those left over at the root have no effect.
  EXPECT_EQ(parse("https://h/a/b/" + ups + "c")->pathname(), "/c");
  EXPECT_EQ(parse("file:///C:/" + ups)->pathname(), "/C:/") << "a drive letter is never popped";

  std::string encoded;
  // Percent-encoded dots in either case count as "..", so each round removes the "x" it has just
  // added.
  for (int i = 0; i < 100000; ++i) encoded += "x/%2e%2E/";
  EXPECT_EQ(parse("https://h/" + encoded)->pathname(), "/");

  const auto base = parse("https://h/a/b/c");
  ASSERT_TRUE(base);
  EXPECT_EQ(parse(ups, &*base)->href(), "https://h/");
}

}  // namespace
}  // namespace kolmi::url
