#include "shell/speech_commands.h"

#include <glib.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "shell/child_process.h"
#include "shell/os_error.h"

namespace kolmi::shell {
namespace {

constexpr std::size_t kMaxSpokenCharacters = 400;
constexpr const char* kSpeechClient = "spd-say";

bool speech_client_found() {
  auto status = run_and_wait({"which", {kSpeechClient}, ChildOutput::discard});
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The Unicode White_Space property (PropList.txt); g_unichar_isspace leaves out
// U+000B and U+0085.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

struct CutText {
  std::string text;
  bool blank = true;  // nothing but white space
};

// The first `limit` Unicode scalar values. A byte that is not valid UTF-8 (a lone
// surrogate passed on by a page) becomes U+FFFD, so the child always gets well-formed text.
CutText first_characters(std::string_view text, std::size_t limit) {
  CutText cut;
  std::size_t at = 0;
  for (std::size_t count = 0; count < limit && at < text.size(); ++count) {
    const char* p = text.data() + at;
    // GLib refuses NUL inside a bounded sequence, but it is a character like any other.
    const gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      cut.text += "\xEF\xBF\xBD";
      cut.blank = false;
      at += 1;
      continue;
    }
    const std::size_t length = c == 0 ? 1 : static_cast<std::size_t>(g_utf8_skip[static_cast<guchar>(*p)]);
    cut.text.append(p, length);
    cut.blank = cut.blank && is_white_space(c);
    at += length;
  }
  return cut;
}

void stop_speech() { run_and_wait({kSpeechClient, {"-C"}, ChildOutput::inherit}); }

}  // namespace

webshell::Reply tts_available() {
  static const bool found = speech_client_found();
  return found;
}

webshell::Reply tts_speak(std::string_view text, std::optional<std::string> lang, std::optional<float> rate) {
  if (!speech_client_found()) return kolmi::Unexpected(std::string("no tts backend"));
  CutText cut = first_characters(text, kMaxSpokenCharacters);
  if (cut.blank) return nullptr;

  stop_speech();

  ChildCommand speak{kSpeechClient, {"-r", std::to_string(speech_rate_argument(rate))}, ChildOutput::discard};
  if (lang) {
    speak.arguments.push_back("-l");
    speak.arguments.push_back(speech_language_argument(*lang));
  }
  // Ends the client's options, so a text starting with "-" is spoken, not parsed.
  speak.arguments.push_back("--");
  speak.arguments.push_back(std::move(cut.text));
  if (auto started = start_detached(speak); !started) return kolmi::Unexpected(os_error_text(started.error()));
  return nullptr;
}

webshell::Reply tts_stop() {
  if (speech_client_found()) stop_speech();
  return nullptr;
}

int speech_rate_argument(std::optional<float> rate) {
  float r = rate.value_or(1.0f);
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  const float x = std::round((r - 1.0f) * 100.0f);
  if (std::isnan(x)) return 0;
  const int whole = x >= static_cast<float>(INT_MAX) ? INT_MAX
                    : x <= static_cast<float>(INT_MIN) ? INT_MIN
                                                        : static_cast<int>(x);
  return std::clamp(whole, -100, 100);
}

std::string speech_language_argument(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

}  // namespace kolmi::shell
