// The speech commands: pages speak through the desktop's `spd-say` client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webshell/reply.h"

namespace kolmi::shell {

// true when `spd-say` is on PATH; the first answer holds for the life of the process.
webshell::Reply tts_available();

// Speaks the first 400 characters of `text`, after stopping what is being spoken.
// Errors: "no tts backend", or the operating-system text when `spd-say` cannot start.
webshell::Reply tts_speak(std::string_view text, std::optional<std::string> lang, std::optional<float> rate);

// Stops what is being spoken. Always null.
webshell::Reply tts_stop();

// The value passed after "-r": the rate held between 0.1 and 2.0, mapped onto -90..100.
int speech_rate_argument(std::optional<float> rate);

// The value passed after "-l": the language's part before its first "-" or "_".
std::string speech_language_argument(std::string_view lang);

}  // namespace kolmi::shell
