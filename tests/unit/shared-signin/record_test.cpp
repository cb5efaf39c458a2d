/*
 * Fixes the stored form of a shared sign-in record: which JSON texts are read, which user ids and
 * tokens are valid, and which exact text is written. A refused text gives no record at all, never
 * a partly filled one. The bounds on user id and token are checked through both the maker and the
 * validity check, which have to agree. The last test ties both directions together by reading back
 * what the writer produced.
 */
#include "shared_signin/record.h"

#include <gtest/gtest.h>

#include "shared_signin/directory.h"

namespace kolmi::shared_signin {
namespace {

const std::string kToken = "abcdefghijklmnop";  // 16 bytes, the shortest valid token

std::string object_text(const std::string& members) { return "{" + members + "}"; }

TEST(RecordReaderTest, ReadsWhatTheRulesAllowAndNothingElse) {
  struct Case {
    const char* name;
    std::string text;
    // Empty where the text must be refused.
    std::optional<SharedRecord> record;
  };
  // A text without updated_at reads as time 0, so `base` is expected wherever the time is left
  // out, and `timed` where it is given.
  const SharedRecord base{1, "user-1", kToken, 0};
  const SharedRecord timed{1, "user-1", kToken, 1700000000123};
  // The first five characters are the "v":1 member. The cases on v cut them off with substr(5) and
  // put their own in front: "v":1.0 followed by the rest, which starts at the comma.
  const std::string members = "\"v\":1,\"user_id\":\"user-1\",\"refresh_token\":\"" + kToken + "\"";
  // Unknown members are skipped, even when repeated or nested 10000 deep, but must still be
  // well-formed: a bad byte or a lone surrogate in one refuses the whole text. Known members may
  // appear once. The array form gives v, user id, token and an optional time by position, so it
  // has three or four elements. A number must be written as an integer, so 1.0 does not pass for
  // 1. Reading also applies the validity rules, which is why v 2 gives no record.
  const Case cases[] = {
      {"as written", object_text(members + ",\"updated_at\":1700000000123"), timed},
      {"no time", object_text(members), base},
      {"any order", "{\"updated_at\":1700000000123,\"refresh_token\":\"" + kToken + "\",\"user_id\":\"user-1\",\"v\":1}", timed},
      {"negative time", object_text(members + ",\"updated_at\":-5"), SharedRecord{1, "user-1", kToken, -5}},
      {"largest time", object_text(members + ",\"updated_at\":9223372036854775807"), SharedRecord{1, "user-1", kToken, INT64_MAX}},
      {"smallest time", object_text(members + ",\"updated_at\":-9223372036854775808"), SharedRecord{1, "user-1", kToken, INT64_MIN}},
      {"time past int64", object_text(members + ",\"updated_at\":9223372036854775808"), std::nullopt},
      {"time as fraction", object_text(members + ",\"updated_at\":1.5"), std::nullopt},
      {"time null", object_text(members + ",\"updated_at\":null"), std::nullopt},
      {"unknown member with an object", object_text(members + ",\"x\":{\"a\":[1,{\"v\":2}]}"), base},
      {"unknown member repeated", object_text("\"x\":1," + members + ",\"x\":\"two\",\"x\":null"), base},
      {"v twice", object_text(members + ",\"v\":1"), std::nullopt},
      {"user_id twice", object_text(members + ",\"user_id\":\"user-1\""), std::nullopt},
      {"updated_at twice", object_text(members + ",\"updated_at\":1,\"updated_at\":1"), std::nullopt},
      {"v missing", "{\"user_id\":\"user-1\",\"refresh_token\":\"" + kToken + "\"}", std::nullopt},
      {"token missing", "{\"v\":1,\"user_id\":\"user-1\"}", std::nullopt},
      {"array of three", "[1,\"user-1\",\"" + kToken + "\"]", base},
      {"array of four", "[1,\"user-1\",\"" + kToken + "\",1700000000123]", timed},
      {"array of two", "[1,\"user-1\"]", std::nullopt},
      {"array of five", "[1,\"user-1\",\"" + kToken + "\",1,1]", std::nullopt},
      {"array with a nested element", "[1,\"user-1\",\"" + kToken + "\",[1]]", std::nullopt},
      {"v as 1.0", object_text("\"v\":1.0" + members.substr(5)), std::nullopt},
      {"v as 1e0", object_text("\"v\":1e0" + members.substr(5)), std::nullopt},
      {"v as string", object_text("\"v\":\"1\"" + members.substr(5)), std::nullopt},
      {"v as 256", object_text("\"v\":256" + members.substr(5)), std::nullopt},
      {"v as -1", object_text("\"v\":-1" + members.substr(5)), std::nullopt},
      {"v as 2 reads, then is invalid", object_text("\"v\":2" + members.substr(5)), std::nullopt},
      {"v as true", object_text("\"v\":true" + members.substr(5)), std::nullopt},
      {"user id null", "{\"v\":1,\"user_id\":null,\"refresh_token\":\"" + kToken + "\"}", std::nullopt},
      {"user id as number", "{\"v\":1,\"user_id\":7,\"refresh_token\":\"" + kToken + "\"}", std::nullopt},
      {"escaped user id", "{\"v\":1,\"user_id\":\"\\u0041\",\"refresh_token\":\"" + kToken + "\"}", SharedRecord{1, "A", kToken, 0}},
      {"escaped slash in token", "{\"v\":1,\"user_id\":\"u\",\"refresh_token\":\"abc\\/defghijklmnop\"}", SharedRecord{1, "u", "abc/defghijklmnop", 0}},
      {"white space around and between", " \t\r\n{ \"v\" : 1 ,\n\"user_id\":\"user-1\" , \"refresh_token\" : \"" + kToken + "\" }\n ", base},
      {"text after the value", object_text(members) + "x", std::nullopt},
      {"second value after it", object_text(members) + "{}", std::nullopt},
      {"NUL after the value", object_text(members) + std::string(1, '\0'), std::nullopt},
      {"non-JSON space after", object_text(members) + "\xC2\xA0", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF" + object_text(members), std::nullopt},
      {"comment", "/*c*/" + object_text(members), std::nullopt},
      {"truncated", object_text(members).substr(0, 20), std::nullopt},
      {"string at the top", "\"user-1\"", std::nullopt},
      {"number at the top", "1", std::nullopt},
      {"empty", "", std::nullopt},
      {"invalid UTF-8 in a member", object_text(members + ",\"x\":\"\xFF\""), std::nullopt},
      {"lone surrogate escape", object_text(members + ",\"x\":\"\\ud800\""), std::nullopt},
      {"deep unknown member", object_text(members + ",\"x\":" + std::string(10000, '[') + std::string(10000, ']')), base},
  };
  // A failure prints the case's name, since the text itself may hold NUL bytes or 20000 brackets.
  for (const auto& c : cases) EXPECT_EQ(read_shared_record(c.text), c.record) << c.name;
}

TEST(RecordRulesTest, UserIdAndTokenBounds) {
  struct Case {
    const char* name;
    std::string user_id, token;
    bool valid;
  };
  // A user id has 1 to 64 characters out of letters, digits, "_" and "-"; a token has 16 to 4096
  // bytes out of its own, wider set. Cases on the character set stay within the length bounds, so
  // just one rule can refuse them: kToken + " x" is 18 bytes long and fails for its space alone.
  // kToken.substr(1) is the reverse, 15 good characters.
  const Case cases[] = {
      {"shortest", "u", kToken, true},
      {"user id of 64", std::string(64, 'a'), kToken, true},
      {"user id of 65", std::string(65, 'a'), kToken, false},
      {"empty user id", "", kToken, false},
      {"user id charset", "AZaz09_-", kToken, true},
      {"user id with a dot", "a.b", kToken, false},
      {"user id with a space", "a b", kToken, false},
      {"user id not ASCII", "\xC3\xA9", kToken, false},
      {"token of 4096", "u", std::string(4096, 'x'), true},
      {"token of 4097", "u", std::string(4097, 'x'), false},
      {"token of 15", "u", kToken.substr(1), false},
      {"token charset", "u", "+-./=_~AZaz09+-./=_~", true},
      {"token with a space", "u", kToken + " x", false},
      {"token with a line feed", "u", kToken + "\n", false},
      {"token not ASCII", "u", kToken + "\xC3\xA9", false},
      {"token with a NUL", "u", kToken + std::string(1, '\0'), false},
  };
  for (const auto& c : cases) {
    auto made = make_shared_record(c.user_id, c.token);
    EXPECT_EQ(made.has_value(), c.valid) << c.name;
    // The maker refuses bad input up front, while this check judges a finished record, such as one
    // built by hand. A rule changed in one of them alone fails here.
    EXPECT_EQ(shared_record_valid({1, c.user_id, c.token, 0}), c.valid) << c.name;
  }
  // User id and token are good, so the version alone makes this record invalid.
  EXPECT_FALSE(shared_record_valid({0, "u", kToken, 0}));
  // The character check ignores length: the empty token passes here, though a record with it would
  // be invalid.
  EXPECT_TRUE(refresh_token_charset_ok(""));
  EXPECT_FALSE(refresh_token_charset_ok("a b"));
}

TEST(RecordWriterTest, WritesTheExactTextAndReadsItBack) {
  // Taken before the record is made, so that its time can be bracketed between two clock readings
  // without knowing the exact value.
  const std::int64_t before = now_ms();
  auto record = make_shared_record("user-1", kToken);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v, 1);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, now_ms());
  // Member order and the lack of spaces are part of the expected text, so a writer that sorts its
  // members would fail, with updated_at coming out before user_id.
  EXPECT_EQ(shared_record_json(*record), "{\"v\":1,\"user_id\":\"user-1\",\"refresh_token\":\"" + kToken +
                                             "\",\"updated_at\":" + std::to_string(record->updated_at) + "}");
  EXPECT_EQ(read_shared_record(shared_record_json(*record)), record);

  // Covers a time below zero and token characters that other encodings would escape; they have to
  // come back unchanged.
  const SharedRecord negative{1, "u", "+/=~" + kToken, -42};
  EXPECT_EQ(read_shared_record(shared_record_json(negative)), negative);
  // The writer does not validate, and stays total on any bytes.
  EXPECT_EQ(shared_record_json({2, "a\"b", "\n", 0}), "{\"v\":2,\"user_id\":\"a\\\"b\",\"refresh_token\":\"\\n\",\"updated_at\":0}");
  // A lone 0xFF byte is not valid UTF-8, and a strict JSON writer would throw on it. What comes
  // out instead is left open, as long as there is some text.
  EXPECT_FALSE(shared_record_json({1, "\xFF", "", 0}).empty());
}

}  // namespace
}  // namespace kolmi::shared_signin
