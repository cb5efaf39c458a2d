/*
 * Lowercases text with ICU and writes text as a double-quoted script literal. Lowercasing goes
 * from UTF-8 to UTF-16 and back, and hands back the input unchanged when a step fails. Quoting
 * walks the text one decoded code point at a time, copies what is printable and escapes the rest.
 */
#include "shell/start/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <vector>

#include "base/text.h"

namespace kolmi::shell {
namespace {

bool unprintable(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != 0x20;
    default:
      return false;
  }
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  // UTF-16 never needs more units than UTF-8 has bytes; the extra one holds the terminating NUL.
  std::vector<UChar> wide(text.size() + 1);
  int32_t wide_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);

  // Lowercasing can lengthen text: U+0130 is one unit and becomes two, "i" and U+0307.
  std::vector<UChar> lower(static_cast<std::size_t>(wide_length) * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                            wide_length, "", &status);
  if (U_FAILURE(status)) return std::string(text);

  // A UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two units.
  std::string out(static_cast<std::size_t>(lower_length) * 3, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lower.data(), lower_length, &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

std::string quote_script_string(std::string_view text) {
  std::string quoted = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const Utf8Step step = decode_utf8_front(text.substr(at));
    const auto c = static_cast<UChar32>(step.code_point);
    at += step.length;
    switch (c) {
      // Here continue moves on to the next code point of the loop, past the checks below the
      // switch.
      case '"': quoted += "\\\""; continue;
      case '\\': quoted += "\\\\"; continue;
      case '\t': quoted += "\\t"; continue;
      case '\r': quoted += "\\r"; continue;
      case '\n': quoted += "\\n"; continue;
      case 0:
        // "\0" before a digit would read as an octal escape, so spell that one out.
        quoted += (at < text.size() && text[at] >= '0' && text[at] <= '9') ? "\\u{0}" : "\\0";
        continue;
      default:
        break;
    }
    // An ill-formed byte sequence comes out as the escape of U+FFFD.
    if (!step.valid || unprintable(c) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted.append(text.substr(start, at - start));
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace kolmi::shell
