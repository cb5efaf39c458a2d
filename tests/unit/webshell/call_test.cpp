// The call object: argument readers with their rules, and the responder that answers once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "webshell/call.h"

namespace kolmi::webshell {
namespace {

using nlohmann::json;

// Shared between a test and the reply callback, so an answer sent while a call is being destroyed
// still has a place to go.
struct Answers {
  std::vector<Reply> replies;
};

// Builds a call around a real ReplySlot whose callback records the replies. Two constructor
// arguments are null, so these calls serve for reading arguments and answering, not for reaching
// an application or a window.
Call call_with(Arguments arguments, std::shared_ptr<Answers> answers, const std::string& command = "cmd") {
  auto slot = std::make_shared<ReplySlot>(command, [answers](Reply reply) { answers->replies.push_back(std::move(reply)); });
  return Call(command, std::move(arguments), nullptr, nullptr, slot);
}

// For tests of the readers alone. Such a call is never resolved, and the reply sent when it is
// destroyed ends in a list that nobody reads.
Call call_with(const char* arguments_json) {
  return call_with(Arguments{json::parse(arguments_json)}, std::make_shared<Answers>());
}

// Gives a fixed text on success, so a comparison with an expected error fails readably instead of
// reading an error that is not there.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error(); }

TEST(ArgumentReaders, TextsAndNumbers) {
  Call call = call_with(R"({"s": "text", "n": 5, "f": 1.5, "neg": -1, "nul": null, "big": 18446744073709551615,
                             "huge": 1e300, "frac": 12.5, "str12": "12", "obj": {}, "list": [1]})");
  EXPECT_EQ(*call.required_string("s"), "text");
  EXPECT_EQ(error_of(call.required_string("missing")), "cmd: argument \"missing\" is required");
  EXPECT_EQ(error_of(call.required_string("n")), "cmd: argument \"n\" must be a string, not a number");
  // For a required argument null is a value of the wrong type, reported apart from a missing key.
  // The optional readers below treat null and missing alike.
  EXPECT_EQ(error_of(call.required_string("nul")), "cmd: argument \"nul\" must be a string, not null");
  // The view reader answers as the copying one does.
  for (const char* key : {"s", "missing", "n", "nul"}) {
    auto copied = call.required_string(key);
    auto viewed = call.required_string_view(key);
    ASSERT_EQ(viewed.has_value(), copied.has_value()) << key;
    if (copied) EXPECT_EQ(*viewed, *copied);
    else EXPECT_EQ(viewed.error(), copied.error());
  }

  // Two layers: the outer result holds an error for a wrong type, the inner optional is empty when
  // there is no value.
  EXPECT_EQ(*call.optional_string("s"), std::optional<std::string>("text"));
  EXPECT_EQ(*call.optional_string("missing"), std::nullopt);
  EXPECT_EQ(*call.optional_string("nul"), std::nullopt);
  EXPECT_EQ(error_of(call.optional_string("obj")), "cmd: argument \"obj\" must be a string, not an object");

  EXPECT_EQ(*call.optional_f64("f"), std::optional<double>(1.5));
  // An integer is accepted where a floating-point number is asked for, but the text "12" is not
  // converted.
  EXPECT_EQ(*call.optional_f64("n"), std::optional<double>(5));
  EXPECT_EQ(*call.optional_f64("nul"), std::nullopt);
  EXPECT_EQ(error_of(call.optional_f64("str12")), "cmd: argument \"str12\" must be a number, not a string");
  EXPECT_EQ(*call.optional_f32("f"), std::optional<float>(1.5f));
  // 1e300 is a valid double beyond the range of float. It becomes infinity and is not reported as
  // an error.
  EXPECT_TRUE(std::isinf(**call.optional_f32("huge")));
  EXPECT_EQ(error_of(call.optional_f32("list")), "cmd: argument \"list\" must be a number, not an array");

  EXPECT_EQ(*call.optional_u64("n"), std::optional<std::uint64_t>(5));
  // This is 2^64 - 1, the largest value allowed. Going through a double would round it to 2^64, so
  // the exact match shows that the integer is read directly.
  EXPECT_EQ(*call.optional_u64("big"), std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(*call.optional_u64("missing"), std::nullopt);
  EXPECT_EQ(*call.optional_u64("nul"), std::nullopt);
  // Negative, fractional, too large and textual values share one message that states the range.
  // The check stops at "from 0 to" and leaves the rest of the wording open.
  for (const char* key : {"neg", "frac", "huge", "str12"}) {
    auto value = call.optional_u64(key);
    ASSERT_FALSE(value) << key;
    EXPECT_TRUE(value.error().starts_with(std::string("cmd: argument \"") + key + "\" must be an integer from 0 to"))
        << value.error();
  }
}

TEST(ArgumentReaders, FloatsRoundToTheNearestSinglePrecisionValue) {
  // c lies just below the midpoint between the largest float and 2^128, h on it (ties go to even: infinity).
  Call call = call_with(R"({"a": 0.1, "b": 16777217, "c": 3.40282356e38, "d": -3.40282356e38,
                             "h": 3.4028235677973366e38})");
  EXPECT_EQ(**call.optional_f32("a"), 0.1f);
  // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie goes to the
  // even one, 16777216.
  EXPECT_EQ(**call.optional_f32("b"), 16777216.0f);
  // The value is slightly above the largest float but nearer to it than to the next step, so it
  // rounds down instead of overflowing.
  EXPECT_EQ(**call.optional_f32("c"), std::numeric_limits<float>::max());
  EXPECT_EQ(**call.optional_f32("d"), -std::numeric_limits<float>::max());
  EXPECT_EQ(**call.optional_f32("h"), std::numeric_limits<float>::infinity());
}

TEST(ArgumentReaders, ArgumentsThatAreNoObject) {
  auto answers = std::make_shared<Answers>();
  Call raw = call_with(Arguments{std::vector<std::uint8_t>{1, 2, 3}}, answers, "tts_speak");
  // Three shapes hold no named arguments: raw bytes, text that is not JSON, and JSON other than an
  // object. Each has its own message, and even an optional reader reports it instead of answering
  // "absent".
  EXPECT_EQ(error_of(raw.required_string("text")), "tts_speak: argument \"text\" cannot be read from a raw byte body");
  EXPECT_EQ(error_of(raw.optional_u64("total")), "tts_speak: argument \"total\" cannot be read from a raw byte body");
  Call broken = call_with(Arguments{Arguments::NotJson{}}, answers, "x");
  EXPECT_EQ(error_of(broken.optional_string("a")), "x: argument \"a\" cannot be read: the arguments are not JSON");
  Call list = call_with(Arguments{json::array({1})}, answers, "x");
  EXPECT_EQ(error_of(list.optional_string("a")), "x: argument \"a\" cannot be read: the arguments are an array, not an object");
}

TEST(ArgumentReaders, WhatACommandDoesNotReadIsIgnored) {
  // Keys beside the ones read, of any type and in any letter case, change no reader's answer.
  Call call = call_with(R"({"text": "hi", "Text": 5, "unrelated": [1, {"x": null}], "rate": null, "": {}})");
  // Keys match exactly, so the number under "Text" does not disturb "text".
  EXPECT_EQ(*call.required_string("text"), "hi");
  EXPECT_EQ(*call.optional_f32("rate"), std::nullopt);
  EXPECT_EQ(*call.optional_string("lang"), std::nullopt);

  // A command that reads no argument answers as it chooses, whatever the page passed.
  for (Arguments given : {Arguments{std::vector<std::uint8_t>{1, 2}}, Arguments{Arguments::NotJson{}},
                          Arguments{json::array({1})}, Arguments{json("text")}, Arguments{json::parse(R"({"x": 1})")}}) {
    // A fresh list for each shape, so the count of one below belongs to this call alone.
    auto answers = std::make_shared<Answers>();
    std::move(call_with(std::move(given), answers, "tts_stop")).resolve(nullptr);
    ASSERT_EQ(answers->replies.size(), 1u);
    ASSERT_TRUE(answers->replies[0].has_value()) << answers->replies[0].error();
    // A null answer is a success that carries JSON null, not a missing reply.
    EXPECT_EQ(*answers->replies[0], json(nullptr));
  }
}

TEST(ReplySlot, AnswersExactlyOnce) {
  auto answers = std::make_shared<Answers>();
  {
    // The inner scope destroys the call before the count is checked, so a second reply sent on
    // destruction after resolve() would be noticed.
    Call call = call_with(Arguments{json::object()}, answers, "once");
    std::move(call).resolve(7);
  }
  ASSERT_EQ(answers->replies.size(), 1u);
  EXPECT_EQ(*answers->replies[0], json(7));

  answers->replies.clear();
  auto slot = std::make_shared<ReplySlot>("twice", [answers](Reply r) { answers->replies.push_back(std::move(r)); });
  // The return value tells whether this answer was the one delivered. The second is turned down
  // and the callback does not run again, even though it carries an error and the first a value.
  EXPECT_TRUE(slot->answer(json(1)));
  EXPECT_FALSE(slot->answer(kolmi::Unexpected(std::string("again"))));
  ASSERT_EQ(answers->replies.size(), 1u);

  // Dropped unanswered: the page still gets an answer.
  answers->replies.clear();
  { Call dropped = call_with(Arguments{json::object()}, answers, "dropped"); }
  // The braces above end the call's life at once, so the reply is already recorded here.
  ASSERT_EQ(answers->replies.size(), 1u);
  EXPECT_EQ(answers->replies[0].error(), "Command dropped ended without an answer");
}

}  // namespace
}  // namespace kolmi::webshell
