#include "shell/start/boot_language.h"

#include "shell/start/unicode_text.h"

namespace kolmi::shell {

std::string boot_language(const Environment& environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = environment(name);
    if (!value) continue;
    // Not trimmed: a value with a leading space yields no language.
    std::string language = to_lower_full(std::string_view(*value).substr(0, value->find_first_of("_.-@")));
    if (language.size() == 2) return language;
  }
  return {};
}

}  // namespace kolmi::shell
