#include "shell/start/window_title.h"

#include <array>
#include <optional>

#include "base/text.h"

namespace kolmi::shell {
namespace {

// The trimmed value of a set variable, when it is not empty.
std::optional<std::string> trimmed(const Environment& environment, const char* name) {
  std::optional<std::string> value = environment(name);
  if (!value) return std::nullopt;
  std::string_view kept = trim_white_space(*value);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

// The first non-blank entry of LANGUAGE's colon-separated list.
std::optional<std::string> first_language(const Environment& environment) {
  std::optional<std::string> list = trimmed(environment, "LANGUAGE");
  if (!list) return std::nullopt;
  std::string_view rest = *list;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string_view piece = trim_white_space(rest.substr(0, colon));
    if (!piece.empty()) return std::string(piece);
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

bool is_persian_locale(std::string_view name) {
  std::string_view text = trim_white_space(name);
  if (text.empty()) return false;
  std::string part(text.substr(0, text.find_first_of("-.@_")));
  if (part.empty()) return false;
  for (char& c : part) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  constexpr std::array<std::string_view, 5> codes = {"fa", "fas", "per", "pes", "prs"};
  for (std::string_view code : codes) {
    if (part == code) return true;
  }
  return false;
}

std::string window_title_for_locale(const Environment& environment) {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if ((locale = trimmed(environment, name))) break;
  }
  if (!locale) return std::string(default_title);
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return std::string(default_title);

  const std::string name = first_language(environment).value_or(*locale);
  return std::string(is_persian_locale(name) ? persian_title : default_title);
}

}  // namespace kolmi::shell
