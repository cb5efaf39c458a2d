#include "shell/commands/speech_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/os_error.h"
#include "stand_ins.h"

namespace {

using kolmi::shell::speech_language_argument;
using kolmi::shell::speech_rate_argument;
using kolmi::shell::tts_available;
using kolmi::shell::tts_speak;
using kolmi::shell::tts_stop;
using kolmi::test::Recorded;
using kolmi::test::StandIns;
using kolmi::test::wait_until;
using Args = std::vector<std::string>;

TEST(SpeechRate, HeldAndRounded) {
  // The result is the distance from normal speed in percent, held between -90 and 100: 1.5 gives
  // 50, and 0.0 would give -100 but stops at -90. Halves round away from zero, so 0.115 gives
  // -88.5 and then -89. Infinities land on the limits, and NaN counts as no rate.
  const std::vector<std::pair<std::optional<float>, int>> cases{
      {std::nullopt, 0}, {1.0f, 0},   {0.5f, -50}, {1.5f, 50},  {2.0f, 100},
      {7.0f, 100},       {0.1f, -90}, {0.0f, -90}, {-3.0f, -90}, {0.115f, -89},
      {std::numeric_limits<float>::infinity(), 100}, {-std::numeric_limits<float>::infinity(), -90},
      {static_cast<float>(1e300), 100}, {std::nanf(""), 0},
  };
  for (const auto& [rate, expected] : cases) {
    EXPECT_EQ(speech_rate_argument(rate), expected) << (rate ? std::to_string(*rate) : "absent");
  }
}

// Cuts at the first '-' or '_', whichever comes first, so "zh-Hant_TW" gives "zh" and "-IR" gives
// an empty text.
TEST(SpeechLanguage, PrimarySubtag) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"fa-IR", "fa"}, {"en_US", "en"}, {"pt_BR", "pt"}, {"fa", "fa"}, {"", ""}, {"-IR", ""},
      {"zh-Hant_TW", "zh"},
  };
  for (const auto& [lang, expected] : cases) EXPECT_EQ(speech_language_argument(lang), expected) << lang;
}

class Speech : public ::testing::Test {
 protected:
  // Only the probe is set up here. Each test adds the client itself, so a test that does not has
  // no speech backend.
  void SetUp() override { stand_ins.add_which(); }

  // The speak run starts detached: wait for it to be recorded, then for it to be reaped.
  std::vector<Recorded> spoken(std::size_t count = 1) {
    // The log keeps growing within a test, so `count` is the total number of speak runs so far,
    // not the number of new ones.
    EXPECT_TRUE(wait_until([&] { return stand_ins.runs_of("speak").size() >= count; }));
    EXPECT_TRUE(wait_until([] { return kolmi::test::zombie_children() == 0; }));
    return stand_ins.runs_of("speak");
  }

  // One stand-in records "-C" runs as "stop" and every other run as "speak"; the stop
  // run takes a while, so a speak that did not wait for it would start too early.
  void add_speech_client() {
    // Each recorder text begins with its own "#!" line, which the shell takes for a comment inside
    // the branches.
    StandIns::write_script(stand_ins.bin() / "spd-say",
                           "#!/bin/sh\nif [ \"$1\" = -C ]; then\n" + StandIns::recorder("stop", 0.2) +
                               "else\n" + StandIns::recorder("speak", 0) + "fi\n");
  }

  StandIns stand_ins;
};

TEST_F(Speech, ArgumentVectors) {
  add_speech_client();
  struct Case {
    std::string text;
    std::optional<std::string> lang;
    std::optional<float> rate;
    Args expected;
  };
  // An empty language still passes "-l" with an empty value, while an absent one drops the option.
  // The "--" keeps a text such as "-w --help" from being read as options, and blanks and line
  // breaks around a text are kept.
  const std::vector<Case> cases{
      {"salam", "fa-IR", 1.5f, {"-r", "50", "-l", "fa", "--", "salam"}},
      {"olá", "pt_BR", std::nullopt, {"-r", "0", "-l", "pt", "--", "olá"}},
      {"hello", "", 0.5f, {"-r", "-50", "-l", "", "--", "hello"}},
      {"hello", std::nullopt, std::nullopt, {"-r", "0", "--", "hello"}},
      {"-w --help", std::nullopt, std::nullopt, {"-r", "0", "--", "-w --help"}},
      {"  two\nlines  ", std::nullopt, 2.5f, {"-r", "100", "--", "  two\nlines  "}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(tts_speak(c.text, c.lang, c.rate).has_value()) << c.text;
    // Runs are sorted by start time, so the last one belongs to this case.
    EXPECT_EQ(spoken(i + 1).back().arguments, c.expected) << c.text;
  }
  // One probe per request: speaking does not reuse an earlier answer.
  EXPECT_EQ(stand_ins.runs_of("which").size(), cases.size());
}

TEST_F(Speech, StopIsWaitedForBeforeSpeaking) {
  add_speech_client();
  auto reply = tts_speak("word", std::nullopt, std::nullopt);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->is_null());
  const auto speak = spoken().front();
  const auto stops = stand_ins.runs_of("stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].arguments, Args{"-C"});
  // The stop run sleeps 0.2 seconds before it notes its end, so this holds only if speaking waited
  // for it to finish.
  EXPECT_GE(speak.started, stops[0].ended);

  const auto order = stand_ins.runs();
  // The three runs are the probe, the stop and the speak.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].program, "which");
  EXPECT_EQ(order[0].arguments, Args{"spd-say"});
}

TEST_F(Speech, CutToFourHundredCharacters) {
  add_speech_client();
  // Characters outside the Basic Multilingual Plane count once.
  std::string text = " ";
  // The leading blank and 199 pairs make 1 + 2 * 199 = 399 characters, so the next emoji is the
  // 400th and the last one kept. The literal is split because "\x80a" would be read as one longer
  // hex escape.
  for (int i = 0; i < 199; ++i) text += "\xF0\x9F\x98\x80" "a";  // U+1F600 then "a"
  const std::string expected = text;
  text += "\xF0\x9F\x98\x80 tail that is cut";
  ASSERT_TRUE(tts_speak(text, std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(spoken().front().arguments.back(), expected + "\xF0\x9F\x98\x80");
}

TEST_F(Speech, MalformedTextReachesTheClientAsReplacementCharacters) {
  add_speech_client();
  // A lone high surrogate as a page might leave it after a cut, in its 3-byte form.
  ASSERT_TRUE(tts_speak("ab\xED\xA0\xBD", std::nullopt, std::nullopt).has_value());
  // Each of the three bytes is replaced on its own, which gives three U+FFFD rather than one.
  EXPECT_EQ(spoken().front().arguments.back(), "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(Speech, BlankTextRunsOnlyTheProbe) {
  add_speech_client();
  // Unicode White_Space beyond ASCII: NEL, no-break space, ideographic space, line separator.
  for (const char* blank : {"", " \n\t ", "\v\xC2\x85\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"}) {
    auto reply = tts_speak(blank, "en", std::nullopt);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->is_null());
  }
  // Three blank texts, three probes: the probe comes before the blank check, and a blank text does
  // not even stop running speech.
  EXPECT_EQ(stand_ins.runs_of("which").size(), 3u);
  EXPECT_TRUE(stand_ins.runs_of("stop").empty());
  EXPECT_TRUE(stand_ins.runs_of("speak").empty());
}

TEST_F(Speech, NoClientOnPath) {
  // Even a blank text reports the missing client, because the probe comes first.
  auto reply = tts_speak("  ", std::nullopt, std::nullopt);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "no tts backend");
  reply = tts_speak("hello", "en", 1.0f);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "no tts backend");
  // Stopping succeeds even when there is no client to run.
  EXPECT_TRUE(tts_stop()->is_null());
}

// The client is there, but without `which` the probe cannot start, and that counts as no client.
// Nothing at all gets recorded.
TEST_F(Speech, NoWhichMeansNoClient) {
  add_speech_client();
  stand_ins.remove("which");
  EXPECT_EQ(tts_speak("hello", std::nullopt, std::nullopt).error(), "no tts backend");
  EXPECT_TRUE(stand_ins.runs().empty());
}

TEST_F(Speech, TextThatCannotBeAnArgument) {
  add_speech_client();
  const std::string with_nul("a\0b", 3);
  auto reply = tts_speak(with_nul, std::nullopt, std::nullopt);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), kolmi::os_error_text(EINVAL));
  // The text is refused only when the speaking run is started, by which time earlier speech has
  // been stopped.
  EXPECT_EQ(stand_ins.runs_of("stop").size(), 1u);
}

TEST_F(Speech, SpeakThatCannotStartIsAnOsError) {
  // The client is found on PATH but cannot be executed.
  StandIns::write_script(stand_ins.bin() / "spd-say", "#!/bin/sh\n");
  std::filesystem::permissions(stand_ins.bin() / "spd-say", std::filesystem::perms::owner_read);
  // Takes the place of the recorded real `which`, which passes over files without execute
  // permission and would end the request with "no tts backend" before any start.
  stand_ins.add("which");  // answers 0 without looking
  auto reply = tts_speak("hello", std::nullopt, std::nullopt);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), kolmi::os_error_text(EACCES));
}

// The first answer is kept for the life of the process, so each case runs in a new one.
TEST_F(Speech, AvailabilityIsProbedOnce) {
  // This style runs the test binary anew for the child, which repeats SetUp and the lines above
  // with no answer kept yet. A plain fork would inherit an answer that an earlier test in this
  // process had taken.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  add_speech_client();
  // The parent sees only the exit status, so the child folds all its conditions into it.
  EXPECT_EXIT(
      {
        const bool first = tts_available()->get<bool>();
        stand_ins.remove("spd-say");
        const bool kept = tts_available()->get<bool>();
        const bool probed_once = stand_ins.runs_of("which").size() == 1;
        // Speaking looks again every time.
        const bool looked_again = tts_speak("hello", std::nullopt, std::nullopt).error() == "no tts backend" &&
                                  stand_ins.runs_of("which").size() == 2;
        std::exit(first && kept && probed_once && looked_again ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The reverse order: the client appears only after the first probe, and the kept answer stays
// false without a second `which` run.
TEST_F(Speech, UnavailabilityIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool first = tts_available()->get<bool>();
        add_speech_client();
        const bool kept = tts_available()->get<bool>();
        std::exit(!first && !kept && stand_ins.runs_of("which").size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Reads the log without wait_until, so it passes only if the stop run had finished by the time
// tts_stop returned.
TEST_F(Speech, StopRunsTheClientAndWaits) {
  add_speech_client();
  EXPECT_TRUE(tts_stop()->is_null());
  const auto stops = stand_ins.runs_of("stop");
  ASSERT_EQ(stops.size(), 1u);  // recorded before tts_stop returned
  EXPECT_EQ(stops[0].arguments, Args{"-C"});
}

TEST_F(Speech, ManySpeechRunsLeaveNoZombies) {
  add_speech_client();
  // Overwrites the recording client with one that exits at once and logs nothing, so the test
  // waits for ended children instead of using spoken().
  StandIns::write_script(stand_ins.bin() / "spd-say", "#!/bin/sh\n");
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(tts_speak("hello", std::nullopt, std::nullopt).has_value());
  // Finished children are reaped on the default main context, which wait_until keeps running.
  // Without that, the 60 detached runs would remain as zombies.
  EXPECT_TRUE(wait_until([] { return kolmi::test::zombie_children() == 0; }));
}

}  // namespace
