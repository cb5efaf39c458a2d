// Runs the embedded page script in a bare JavaScriptCore context over a recording fake
// window (fake_window.js), so the bridge's and the guard's decisions show without a browser.
#include <jsc/jsc.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <string>
#include <vector>

#include "base/glib_handle.h"
#include "kolmi/build_settings.h"
#include "scripts/page_script.h"

namespace {

const std::string kOrigin{kolmi::build::web_origin};
const std::string kDomain{kolmi::build::platform_domain};
const std::string kStart = kOrigin + "/app/inbox";
// The time in milliseconds that new bounce records carry when a test does not set fake.now.
const std::string kNow = "1700000000000";

// Turns text into a JSON string, which serves both as a literal in evaluated code and as part of
// the expected JSON. The text has to be valid UTF-8, because dump() throws otherwise.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

std::string read_fixture() {
  kolmi::GErrorSlot error;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(KOLMI_FAKE_WINDOW_JS, &contents, &length, error.out())) {
    ADD_FAILURE() << "cannot read the fake window: " << error.message();
    return {};
  }
  // GLib allocated the buffer and the caller has to free it. The returned string is built before
  // this owner goes out of scope.
  kolmi::GCharPtr owned{contents};
  return {contents, length};
}

// One document: a fresh engine with the fake window, on the web origin's panel page.
class Page {
 public:
  // The fixture has to run first, since a bare engine has no location object to set. The page
  // script is left out here, so that a test can still change the window before it calls
  // run_script().
  Page() : context_(kolmi::adopt(jsc_context_new())) {
    eval(read_fixture());
    eval("location.origin = " + quoted(kOrigin) + "; location.href = " + quoted(kStart) + ";");
  }

  // Evaluates `code`; a thrown exception fails the test, since the page must never see one.
  std::string eval(const std::string& code) {
    // The evaluation returns a reference that the caller owns, hence adopt. The exception fetched
    // below belongs to the context and stays a raw pointer.
    kolmi::GObjectPtr<JSCValue> value = kolmi::adopt(
        jsc_context_evaluate(context_.get(), code.c_str(), static_cast<gssize>(code.size())));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      kolmi::GCharPtr report{jsc_exception_report(exception)};
      // The context holds on to an exception until it is cleared, so the next eval would report
      // this one again. The report is taken first, while the exception is still there.
      jsc_context_clear_exception(context_.get());
      ADD_FAILURE() << "exception: " << report.get();
      return {};
    }
    // An undefined result becomes an empty string, whereas null would come back as the text
    // "null".
    if (!value || jsc_value_is_undefined(value.get())) {
      return {};
    }
    kolmi::GCharPtr text{jsc_value_to_string(value.get())};
    return text.get();
  }

  // JSON.stringify gives undefined for a missing value, so the result is then empty;
  // expect_arrival uses this to tell that no record was stored.
  std::string json(const std::string& expression) { return eval("JSON.stringify(" + expression + ")"); }

  void run_script() { eval(std::string{kolmi::scripts::page_script()}); }

 private:
  kolmi::GObjectPtr<JSCContext> context_;
};

TEST(PageScript, ParsesAsScript) {
  kolmi::GObjectPtr<JSCContext> context = kolmi::adopt(jsc_context_new());
  const std::string text{kolmi::scripts::page_script()};
  JSCException* raw = nullptr;
  // Only parses the text and runs nothing, so no fake window is needed. Script mode turns down
  // syntax that is allowed in modules only.
  const JSCCheckSyntaxResult result = jsc_context_check_syntax(
      context.get(), text.c_str(), static_cast<gssize>(text.size()), JSC_CHECK_SYNTAX_MODE_SCRIPT,
      "page.js", 1, &raw);
  // Stays null when the syntax is good, which is why the report below is optional.
  kolmi::GObjectPtr<JSCException> exception = kolmi::adopt(raw);
  kolmi::GCharPtr report{exception ? jsc_exception_report(exception.get()) : nullptr};
  EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS) << (report ? report.get() : "");
}

TEST(PageScript, SetsItsGlobals) {
  Page page;
  page.run_script();
  EXPECT_EQ(page.eval("[__KOLMI_DESKTOP__, __KOLMI_DESKTOP_BRIDGE_INSTALLED__, __QK_SCOPE_GUARD__,"
                      " typeof __qkScopeTarget].join()"),
            "true,true,true,function");
}

// --- Speech bridge ---------------------------------------------------------------------

const std::string kPong = R"({"type":"kolmi.tts.pong"})";

TEST(SpeechBridge, AnswersPingsOnlyFromTrustedOrigins) {
  // Skips the three characters of "://" to get the host, for building look-alike origins.
  std::string host = kOrigin.substr(kOrigin.find("://") + 3);
  struct Case {
    std::string origin;
    bool trusted;
  };
  // The domain counts only as a whole ending of the host: "evil" glued in front of it, or the
  // domain followed by ".evil.test", is refused. For the platform domain and localhost the origin
  // may carry a port and use http.
  const std::vector<Case> cases = {
      {kOrigin, true},
      {"https://" + kDomain, true},
      {"http://" + kDomain + ":8443", true},
      {"https://deep.sub." + kDomain, true},
      {"http://localhost:5173", true},
      {"http://127.0.0.1:8000", true},
      {"https://evil" + kDomain, false},
      {"https://" + kDomain + ".evil.test", false},
      {"https://" + host + ".evil.test", false},
      {"https://foreign.test", false},
      {"https://127.0.0.2", false},
      {"null", false},
      {"", false},
      {"not a url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    // A new page for each origin, because the script keeps the outcome of its probe and the fake
    // window collects calls.
    Page page;
    page.run_script();
    page.eval("deliver({type: 'kolmi.tts.ping'}, " + quoted(c.origin) + ", frame('child'))");
    if (c.trusted) {
      EXPECT_EQ(page.json("fake.calls"), R"([["tts_available",{}]])");
      // The pong goes back to the frame that asked, addressed to the origin the ping came from.
      EXPECT_EQ(page.json("fake.posted"),
                R"([{"to":"child","data":)" + kPong + R"(,"origin":)" + quoted(c.origin) + "}]");
    } else {
      // An untrusted ping does not even start the probe, so the sender cannot make the page call a
      // command.
      EXPECT_EQ(page.json("fake.calls"), "[]");
      EXPECT_EQ(page.json("fake.posted"), "[]");
    }
  }
}

TEST(SpeechBridge, NullOriginTrustedOnlyFromNullPageAndAnsweredToAny) {
  Page page;
  // Set before the script runs, so that the page has its null origin from the start.
  page.eval("location.origin = 'null'");
  page.run_script();
  page.eval("deliver({type: 'kolmi.tts.ping'}, 'null', null)");
  // Without a source frame the reply goes to the window itself. The target is "*" because
  // postMessage does not take "null" as a target origin.
  EXPECT_EQ(page.json("fake.posted"), R"([{"to":"window","data":)" + kPong + R"(,"origin":"*"}])");
}

// Builds the expected calls, with the probe always first. The text comes in as finished JSON and
// the rate as number text, while the language is quoted here.
std::string speak_args(const std::string& text_json, const std::string& lang, const std::string& rate) {
  return R"([["tts_available",{}],["tts_speak",{"text":)" + text_json + R"(,"lang":)" + quoted(lang) +
         R"(,"rate":)" + rate + "}]]";
}

TEST(SpeechBridge, SpeakMessagesBecomeSpeakCommands) {
  // The limit of 400 counts UTF-16 units. An emoji takes two, so 399 letters and one emoji make
  // 401 units, and the cut leaves half of the pair at the end.
  const std::string a399(399, 'a');
  const std::string a400(400, 'a');
  struct Case {
    std::string fields;    // JavaScript object fields after the type
    std::string expected;  // the recorded invoke calls
  };
  // A language that is not a string falls back to "fa-IR", but an empty string is passed on. A
  // rate has to be a number above 0 and no more than 2, or it becomes 1: 0.5 and 2 stay, 0 and
  // 2.0001 do not. Cutting first means two spaces and 400 letters shrink to 400 units, which trim
  // to 398 letters.
  const std::vector<Case> cases = {
      {"text: 'hello'", speak_args(R"("hello")", "fa-IR", "1")},
      {"text: ' \\n\\t hi there \\u2028 '", speak_args(R"("hi there")", "fa-IR", "1")},
      // Cut before trimming: the spaces after the 400th letter go, the letters behind them too.
      {"text: 'a'.repeat(400) + '   more'", speak_args(quoted(a400), "fa-IR", "1")},
      {"text: '  ' + 'b'.repeat(400)", speak_args(quoted(std::string(398, 'b')), "fa-IR", "1")},
      {"text: 'z'.repeat(1 << 20)", speak_args(quoted(std::string(400, 'z')), "fa-IR", "1")},
      // A pair split by the cut, and lone halves anywhere, arrive as U+FFFD; whole pairs stay.
      {"text: 'a'.repeat(399) + '\\u{1F600}'", speak_args(quoted(a399 + "\xEF\xBF\xBD"), "fa-IR", "1")},
      {"text: 'x\\uDC00\\uDC00y\\uD800'", speak_args(quoted("x\xEF\xBF\xBD\xEF\xBF\xBDy\xEF\xBF\xBD"), "fa-IR", "1")},
      {"text: 'a\\u{1F600}'", speak_args(quoted("a\xF0\x9F\x98\x80"), "fa-IR", "1")},
      {"text: '-v loud'", speak_args(R"("-v loud")", "fa-IR", "1")},
      {"text: 'hi', lang: ''", speak_args(R"("hi")", "", "1")},
      {"text: 'hi', lang: 'en_US'", speak_args(R"("hi")", "en_US", "1")},
      {"text: 'hi', lang: 5", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', lang: null", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', rate: 2", speak_args(R"("hi")", "fa-IR", "2")},
      {"text: 'hi', rate: 0.5", speak_args(R"("hi")", "fa-IR", "0.5")},
      {"text: 'hi', rate: 0", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', rate: -1", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', rate: 2.0001", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', rate: '1.5'", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', rate: NaN", speak_args(R"("hi")", "fa-IR", "1")},
      {"text: 'hi', rate: Infinity", speak_args(R"("hi")", "fa-IR", "1")},
      // A "__proto__" key from JSON is an own field and reaches nothing.
      {"...JSON.parse('{\"text\":\"hi\",\"__proto__\":{\"lang\":\"en\",\"rate\":2}}')",
       speak_args(R"("hi")", "fa-IR", "1")},
      // Nothing to say: no probe, no command.
      {"", "[]"},
      {"text: 42", "[]"},
      {"text: {toString: function () { return 'hi'; }}", "[]"},
      {"text: ' \\n\\t\\u00a0 '", "[]"},
      {"text: ''", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    Page page;
    page.run_script();
    // Empty fields leave a trailing comma in the object, which JavaScript accepts.
    page.eval("deliver({type: 'kolmi.tts.speak', " + c.fields + "}, " + quoted(kOrigin) + ")");
    EXPECT_EQ(page.json("fake.calls"), c.expected);
    EXPECT_EQ(page.json("fake.posted"), "[]");
  }
}

TEST(SpeechBridge, DropsMalformedMessagesQuietly) {
  // The getters throw as soon as the script reads the field, and eval fails the test on an
  // exception that reaches it. The "__proto__" key made by JSON.parse is an own field, so that
  // message has no type at all.
  const std::vector<std::string> messages = {
      "null",
      "undefined",
      "'kolmi.tts.ping'",
      "42",
      "{type: 5}",
      "{type: 'KOLMI.TTS.PING'}",
      "{type: 'kolmi.ttsping'}",
      "{type: 'kolmi.tts.pong'}",
      "{type: 'kolmi.tts.unknown', text: 'hi'}",
      "JSON.parse('{\"__proto__\":{\"type\":\"kolmi.tts.ping\"}}')",
      "{get type() { throw new Error('hostile'); }}",
      "{type: 'kolmi.tts.speak', get text() { throw new Error('hostile'); }}",
      "{type: 'kolmi.tts.speak', text: 'hi', get lang() { throw new Error('hostile'); }}",
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    Page page;
    page.run_script();
    page.eval("deliver(" + message + ", " + quoted(kOrigin) + ")");
    // The last message has good text and only its lang throws, yet no probe is recorded, so the
    // fields have to be read before the native side is asked.
    EXPECT_EQ(page.json("fake.calls"), "[]");
    EXPECT_EQ(page.json("fake.posted"), "[]");
  }
}

TEST(SpeechBridge, ProbesOnceAndTreatsAnOutstandingProbeAsUnavailable) {
  Page page;
  page.eval("fake.tts = 'pending'");
  page.run_script();
  const std::string from = ", " + quoted(kOrigin) + ")";
  // The first message starts the probe and waits for it. The second one, the ping and the stop
  // arrive while the answer is outstanding and are dropped, not queued.
  page.eval("deliver({type: 'kolmi.tts.speak', text: 'one'}" + from);
  page.eval("deliver({type: 'kolmi.tts.speak', text: 'two'}" + from);
  page.eval("deliver({type: 'kolmi.tts.ping'}" + from);
  page.eval("deliver({type: 'kolmi.tts.stop'}" + from);
  EXPECT_EQ(page.json("fake.calls"), R"([["tts_available",{}]])");

  // The answer releases the first message, which is therefore spoken before "three". From here on
  // the known result is used and no second probe appears.
  page.eval("resolvePending(true)");
  page.eval("deliver({type: 'kolmi.tts.speak', text: 'three', lang: 'en', rate: 1.5}" + from);
  page.eval("deliver({type: 'kolmi.tts.ping'}" + from);
  page.eval("deliver({type: 'kolmi.tts.stop'}" + from);
  EXPECT_EQ(page.json("fake.calls"),
            R"([["tts_available",{}],)"
            R"(["tts_speak",{"text":"one","lang":"fa-IR","rate":1}],)"
            R"(["tts_speak",{"text":"three","lang":"en","rate":1.5}],)"
            R"(["tts_stop",{}]])");
  // A single pong, for the ping sent after the answer; the earlier ping gets none later.
  EXPECT_EQ(page.json("fake.posted"), R"([{"to":"window","data":)" + kPong + R"(,"origin":)" + quoted(kOrigin) + "}]");
}

// A stop is passed on only once speech is known to be available, and it does not start the probe
// itself.
TEST(SpeechBridge, StopBeforeAnyProbeCallsNothing) {
  Page page;
  page.run_script();
  page.eval("deliver({type: 'kolmi.tts.stop'}, " + quoted(kOrigin) + ")");
  EXPECT_EQ(page.json("fake.calls"), "[]");
}

TEST(SpeechBridge, WithoutNativeSpeechStaysSilent) {
  struct Case {
    std::string setup;
    std::string calls;
  };
  // However the probe goes wrong, it is made once and its result stays. Without a callable invoke
  // there is nothing to probe with, so no call is recorded.
  const std::vector<Case> cases = {
      {"fake.tts = 'false'", R"([["tts_available",{}]])"},
      {"fake.tts = 'reject'", R"([["tts_available",{}]])"},
      {"fake.tts = 'throw'", R"([["tts_available",{}]])"},
      {"fake.tts = 'plain'", R"([["tts_available",{}]])"},
      {"delete window.__WEBSHELL__", "[]"},
      {"window.__WEBSHELL__ = {invoke: 'not a function'}", "[]"},
      {"Object.defineProperty(window, '__WEBSHELL__', {get: function () { throw new Error('x'); }})", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    Page page;
    page.eval(c.setup);
    page.run_script();
    const std::string from = ", " + quoted(kOrigin) + ")";
    page.eval("deliver({type: 'kolmi.tts.ping'}" + from);
    page.eval("deliver({type: 'kolmi.tts.speak', text: 'hi'}" + from);
    page.eval("deliver({type: 'kolmi.tts.stop'}" + from);
    // The second ping shows that a failed probe is not tried again.
    page.eval("deliver({type: 'kolmi.tts.ping'}" + from);
    EXPECT_EQ(page.json("fake.calls"), c.calls);
    EXPECT_EQ(page.json("fake.posted"), "[]");
  }
}

TEST(SpeechBridge, FindsAPageApiThatArrivesAfterIt) {
  Page page;
  // The variable survives into later eval calls because they share one context, so the interface
  // can be put back after the script has run.
  page.eval("var api = window.__WEBSHELL__; delete window.__WEBSHELL__;");
  page.run_script();
  page.eval("window.__WEBSHELL__ = api");
  // Works only if the script looks the interface up when a message arrives and not while it is
  // being installed.
  page.eval("deliver({type: 'kolmi.tts.ping'}, " + quoted(kOrigin) + ")");
  EXPECT_EQ(page.json("fake.posted.length"), "1");
}

TEST(SpeechBridge, IgnoresAPongThatCannotBePosted) {
  Page page;
  page.run_script();
  // The sender stands for a frame that has gone away. Its error has to be caught in the script,
  // also because the pong is sent after the probe has answered.
  page.eval("deliver({type: 'kolmi.tts.ping'}, " + quoted(kOrigin) +
            ", {postMessage: function () { throw new Error('gone'); }})");
  EXPECT_EQ(page.json("fake.calls"), R"([["tts_available",{}]])");
}

TEST(PageScript, SecondRunInOneDocumentDoesNothing) {
  Page page;
  // A launcher page with a panel address set, so the first run does navigate and a second one
  // would be noticed.
  page.eval("window.__QK_PANEL_URL = " + quoted(kStart) + "; location.href = " + quoted(kOrigin + "/") + ";");
  page.run_script();
  page.eval("var firstTarget = __qkScopeTarget");
  page.run_script();
  EXPECT_EQ(page.eval("firstTarget === __qkScopeTarget"), "true");
  EXPECT_EQ(page.json("fake.listeners.length"), "1");
  EXPECT_EQ(page.json("fake.replaced"), "[" + quoted(kStart) + "]");
  // A second pass through the guard would have raised n to 2.
  EXPECT_EQ(page.eval("fake.storage['kolmi.scope.bounce']"), R"({"n":1,"t":)" + kNow + "}");
}

// --- Launcher guard: the decision function ----------------------------------------------

std::string upper(std::string text) {
  // toupper is defined only for values of unsigned char and EOF, hence the cast for a char that
  // may be negative.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(LauncherGuard, ScopeTargetDecides) {
  const std::string o = kOrigin;
  const std::string host = o.substr(o.find("://") + 3);
  struct Case {
    std::string start, here, referrer, expected;
  };
  // An empty answer means stay. The panel is the segment after /app/, compared whole: from
  // /app/inbox/thread/7 the page /app/inbox/other is inside, while /app/inboxes is outside and
  // then depends on the referrer. Sign-in keys come before the referrer, so /app/chat?login=1
  // stays even when reached from the launcher.
  const std::vector<Case> cases = {
      // Not the guard's to judge.
      {"not a url", o + "/", "", ""},
      {kStart, "::", "", ""},
      {o + "/inbox", o + "/", "", ""},
      {o + "/app/", o + "/", "", ""},
      {o + "/app//inbox", o + "/", "", ""},
      {o + "/app/browser", o + "/", "", ""},
      {o + "/app/browser/tab/3", o + "/", "", ""},
      {kStart, "https://foreign.test/", "", ""},
      {kStart, o + ":8443/", "", ""},
      {kStart, "http://" + host + "/", "", ""},
      // Inside the own panel, wherever it came from.
      {kStart, o + "/app/inbox", "", ""},
      {kStart, o + "/app/inbox/thread/7?x=1", o + "/", ""},
      {o + "/app/inbox/thread/7", o + "/app/inbox/other", "", ""},
      // Sign-in and hand-off addresses are left alone, with any value.
      {kStart, o + "/?auth=1", "", ""},
      {kStart, o + "/?next=", "", ""},
      {kStart, o + "/home?share", "", ""},
      {kStart, o + "/?x=1&ticket=abc", "", ""},
      {kStart, o + "/?redirect=a&b", "", ""},
      {kStart, o + "/?kolmi_sso=1", "", ""},
      {kStart, o + "/?signin", "", ""},
      {kStart, o + "/?login=x", "", ""},
      // Launcher entry pages.
      {kStart, o + "/", "", kStart},
      {kStart, o, "", kStart},
      {kStart, o + "/index.html", "", kStart},
      {kStart, o + "/index.htm", "", kStart},
      {kStart, o + "/home", "", kStart},
      {kStart, o + "/?tab=apps#top", "", kStart},
      {kStart, o + "/Home", "", ""},
      {kStart, o + "/home/", "", ""},
      {kStart, o + "/index.html/", "", ""},
      // A page the launcher chose, judged by the referrer.
      {kStart, o + "/app/inboxes", "", ""},
      {kStart, o + "/app/inboxes", o + "/", kStart},
      {kStart, o + "/app/chat", o + "/index.html?x=1", kStart},
      {kStart, o + "/app/chat", o + "/app/inbox", ""},
      {kStart, o + "/app/chat", "https://foreign.test/", ""},
      {kStart, o + "/app/chat", o + ":8443/", ""},
      {kStart, o + "/app/chat", "garbage", ""},
      {kStart, o + "/app/chat?login=1", o + "/", ""},
      // The answer is the start address as the parser writes it.
      {o + "/app/inbox/?tab=2#x", o + "/", "", o + "/app/inbox/?tab=2#x"},
      {upper(o) + "/app/inbox", o + "/", "", kStart},
  };
  // One page serves all cases because the function only computes an answer; the check on
  // fake.replaced at the end confirms that no call navigated.
  Page page;
  page.run_script();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " | " + c.here + " | " + c.referrer);
    EXPECT_EQ(page.eval("__qkScopeTarget(" + quoted(c.start) + ", " + quoted(c.here) + ", " +
                        quoted(c.referrer) + ")"),
              c.expected);
  }
  // Arguments that are not strings give no target instead of an exception, and a missing referrer
  // is treated like an empty one.
  EXPECT_EQ(page.eval("__qkScopeTarget(undefined, 5, null)"), "");
  EXPECT_EQ(page.eval("__qkScopeTarget(" + quoted(kStart) + ", " + quoted(o + "/") + ")"), kStart);
  EXPECT_EQ(page.json("fake.replaced"), "[]");
}

// --- Launcher guard: bounce limits -------------------------------------------------------

struct Arrival {
  std::string setup;        // JavaScript run before the script, after the defaults below
  std::string replaced;     // expected navigation, JSON list
  std::string record;       // expected bounce record afterwards ("" for none)
};

void expect_arrival(const Arrival& a) {
  SCOPED_TRACE(a.setup);
  Page page;
  // These defaults lead to a bounce by themselves. The setup runs after them and can override
  // either one, and the script has to come last because it decides while it runs.
  page.eval("window.__QK_PANEL_URL = " + quoted(kStart) + "; location.href = " + quoted(kOrigin + "/") + ";");
  page.eval(a.setup);
  page.run_script();
  EXPECT_EQ(page.json("fake.replaced"), a.replaced);
  // The record is stored as text, so stringifying it adds a second layer of quotes, which quoted()
  // matches.
  EXPECT_EQ(page.json("fake.storage['kolmi.scope.bounce']"), a.record.empty() ? "" : quoted(a.record));
}

// Takes both values as text, so cases can store numbers such as 2.9 that the script would not
// write itself.
std::string record(const std::string& n, const std::string& t) {
  return R"({"n":)" + n + R"(,"t":)" + t + "}";
}

std::string store(const std::string& text) {
  return "fake.storage['kolmi.scope.bounce'] = " + quoted(text) + ";";
}

// Three bounces are allowed as long as the last one is under 15000 ms old. With the clock at
// 1700000000000, a record from 1699999985001 is 14999 ms old and still counts, while one from
// 1699999985000 starts again at 1. A time in the future counts as recent.
TEST(LauncherGuard, CountsBouncesInSessionStorage) {
  const std::string back = "[" + quoted(kStart) + "]";
  // The count is read as a 32-bit integer: 2.9 becomes 2 and is stored as 3, and 4294967297, which
  // is 2^32 + 1, becomes 1 and is stored as 2. A count or time of another type, or JSON that is
  // not such an object, starts afresh. When the guard stays because of the limit, the old record
  // is left as it was.
  const std::vector<Arrival> arrivals = {
      {"", back, record("1", kNow)},
      {store(record("2", "1699999985001")), back, record("3", kNow)},
      {store(record("3", "1699999985001")), "[]", record("3", "1699999985001")},
      {store(record("3", "1699999985000")), back, record("1", kNow)},
      {store(record("3", "1700000060000")), "[]", record("3", "1700000060000")},
      {store(record("2.9", kNow)), back, record("3", kNow)},
      {store(record("4294967297", kNow)), back, record("2", kNow)},
      {store(R"({"n":"5","t":1700000000000})"), back, record("1", kNow)},
      {store(R"({"n":5,"t":"1700000000000"})"), back, record("1", kNow)},
      {store(R"({"t":1700000000000})"), back, record("1", kNow)},
      {store("[]"), back, record("1", kNow)},
      {store("null"), back, record("1", kNow)},
      {store("7"), back, record("1", kNow)},
      {store(""), back, record("1", kNow)},
      // Left alone: nothing is counted.
      {"location.href = " + quoted(kStart + "/thread/1"), "[]", ""},
      {"window.top = {}", "[]", ""},
      {"delete window.__QK_PANEL_URL", "[]", ""},
      {"window.__QK_PANEL_URL = 42", "[]", ""},
      {"window.__QK_PANEL_URL = ''", "[]", ""},
      {"document.referrer = undefined; location.href = " + quoted(kOrigin + "/app/chat"), "[]", ""},
      {"document.referrer = " + quoted(kOrigin + "/home") + "; location.href = " + quoted(kOrigin + "/app/chat"),
       back, record("1", kNow)},
  };
  // The cases without a record stay for other reasons: already inside the panel, not the top
  // window, no usable panel address, or no referrer to judge by.
  for (const Arrival& a : arrivals) expect_arrival(a);
}

TEST(LauncherGuard, FallsBackToTheAddressCounter) {
  const std::string once = "[" + quoted(kStart + "?qkb=1") + "]";
  // Not parsable as JSON, which sends the guard to the counter in the address. The empty string in
  // the previous test, by contrast, is treated as having no record yet.
  const std::string broken = "{broken";
  // The count travels as "qkb" in the target address and has no time limit: none gives 1, 1 gives
  // 2, and 2 or more means stay. The first "qkb" in the address decides, so "?qkb=&qkb=2" starts
  // at 1, and one after "#" is found too. "xqkb" is another key.
  const std::vector<Arrival> arrivals = {
      {store(broken), once, broken},
      {"fake.storageMode = 'throw'", once, ""},
      {"fake.storageMode = 'missing'", once, ""},
      {"fake.storageMode = 'refuse-write'", once, ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/?qkb=1"),
       "[" + quoted(kStart + "?qkb=2") + "]", ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/?qkb=2"), "[]", ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/?a=1&qkb=7"), "[]", ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/?qkb="), once, ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/?qkb=&qkb=2"), once, ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/#x&qkb=2"), "[]", ""},
      {"fake.storageMode = 'throw'; location.href = " + quoted(kOrigin + "/?xqkb=2"), once, ""},
      // The target keeps its own query, with one "qkb" key.
      {"fake.storageMode = 'throw'; window.__QK_PANEL_URL = " + quoted(kStart + "?qkb=9&tab=a b&qkb=8") +
           "; location.href = " + quoted(kOrigin + "/?qkb=1"),
       "[" + quoted(kStart + "?qkb=2&tab=a+b") + "]", ""},
  };
  // In the last case the first "qkb" is overwritten in its place and the other removed, so
  // "?qkb=9&tab=a b&qkb=8" becomes "?qkb=2&tab=a+b", with the space in form encoding.
  for (const Arrival& a : arrivals) expect_arrival(a);
}

TEST(LauncherGuard, StaysAfterThreeQuickBouncesAndCountsAgainLater) {
  std::string stored;
  long long now = 1700000000000;
  // Plays one page load: a new document at a later time, with only the stored record carried over,
  // as session storage would do.
  auto arrive = [&](long long after_ms) {
    now += after_ms;
    Page page;
    page.eval("window.__QK_PANEL_URL = " + quoted(kStart) + "; location.href = " + quoted(kOrigin + "/") +
              "; fake.now = " + std::to_string(now) + ";");
    // The first arrival has no record to restore.
    if (!stored.empty()) page.eval(store(stored));
    page.run_script();
    // Read with eval and not json, because store() needs the raw text without another layer of
    // quotes.
    stored = page.eval("fake.storage['kolmi.scope.bounce']");
    return page.json("fake.replaced.length") == "1";
  };
  // The three bounces happen at 0, 14999 and 29998 ms. The fourth arrival at 44997 is 14999 ms
  // after the third bounce and stays; the fifth at 44998 has reached 15000 and bounces with a new
  // count.
  EXPECT_TRUE(arrive(0));
  EXPECT_TRUE(arrive(14999));
  EXPECT_TRUE(arrive(14999));
  EXPECT_EQ(stored, record("3", std::to_string(now)));
  EXPECT_FALSE(arrive(14999));
  EXPECT_TRUE(arrive(1));  // 15000 ms after the last counted bounce, not after the last arrival
  EXPECT_EQ(stored, record("1", std::to_string(now)));
}

}  // namespace
