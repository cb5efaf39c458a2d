// The answer to a page command that admission refuses. Admission decides, the channel answers,
// and both name the same text.
#pragma once

#include <string>
#include <string_view>

namespace kolmi {

// "Command {} not allowed by ACL", the full command name in place of {}.
inline std::string refusal_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

}  // namespace kolmi
