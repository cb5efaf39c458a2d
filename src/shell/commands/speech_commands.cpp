/*
 * Speaks by running the spd-say client as a child process. Looking for the client and stopping
 * speech wait for their child to end, while speaking starts one detached and returns at once.
 */
#include "shell/commands/speech_commands.h"

#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/os_error.h"
#include "base/text.h"
#include "shell/process/child_process.h"

namespace kolmi::shell {
namespace {

constexpr std::size_t kMaxSpokenCharacters = 400;
constexpr const char* kSpeechClient = "spd-say";

// A lookup that could not run, was ended by a signal or exited with a non-zero status counts as
// not found.
bool speech_client_found() {
  auto status = run_and_wait({"which", {kSpeechClient}, ChildOutput::discard});
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void stop_speech() { run_and_wait({kSpeechClient, {"-C"}, ChildOutput::inherit}); }

}  // namespace

webshell::Reply tts_available() {
  // Looked up once per process, whereas tts_speak and tts_stop look again on each call, so their
  // view can differ from this answer.
  static const bool found = speech_client_found();
  return found;
}

webshell::Reply tts_speak(std::string_view text, std::optional<std::string> lang, std::optional<float> rate) {
  if (!speech_client_found()) return kolmi::Unexpected(std::string("no tts backend"));
  // Bytes that are not UTF-8 (a lone surrogate passed on by a page) become U+FFFD, so the
  // client always gets well-formed text.
  std::string cut = first_scalar_values(text, kMaxSpokenCharacters);
  // Blank text returns before stop_speech, so it does not interrupt what is being spoken.
  if (trim_white_space(cut).empty()) return nullptr;

  stop_speech();

  ChildCommand speak{kSpeechClient, {"-r", std::to_string(speech_rate_argument(rate))}, ChildOutput::discard};
  if (lang) {
    speak.arguments.push_back("-l");
    speak.arguments.push_back(speech_language_argument(*lang));
  }
  // Ends the client's options, so a text starting with "-" is spoken, not parsed.
  speak.arguments.push_back("--");
  speak.arguments.push_back(std::move(cut));
  if (auto started = start_detached(speak); !started) return kolmi::Unexpected(os_error_text(started.error()));
  return nullptr;
}

webshell::Reply tts_stop() {
  if (speech_client_found()) stop_speech();
  return nullptr;
}

// A rate of 1.25 gives 25, 0.05 is raised to 0.1 and gives -90, and no rate gives 0.
int speech_rate_argument(std::optional<float> rate) {
  float r = rate.value_or(1.0f);
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  const float x = std::round((r - 1.0f) * 100.0f);
  // NaN passes both limits above, since its comparisons are false, and must be caught before the
  // conversion to int.
  if (std::isnan(x)) return 0;
  const int whole = x >= static_cast<float>(INT_MAX) ? INT_MAX
                    : x <= static_cast<float>(INT_MIN) ? INT_MIN
                                                        : static_cast<int>(x);
  return std::clamp(whole, -100, 100);
}

// "fa-IR" gives "fa"; without a separator the whole text is kept.
std::string speech_language_argument(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

}  // namespace kolmi::shell
