#include "shell/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <vector>

namespace kolmi::shell {
namespace {

// Decodes the code point at `at`, advancing it. The texts given here are valid UTF-8.
UChar32 next_code_point(std::string_view text, std::size_t& at) {
  UChar32 c = 0;
  int32_t index = static_cast<int32_t>(at);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
  at = static_cast<std::size_t>(index);
  return c;
}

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

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t after = begin;
    if (!u_hasBinaryProperty(next_code_point(text, after), UCHAR_WHITE_SPACE)) break;
    begin = after;
  }
  std::size_t end = text.size();
  while (end > begin) {
    int32_t index = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(begin), index, c);
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = static_cast<std::size_t>(index);
  }
  return text.substr(begin, end - begin);
}

std::string to_lower_full(std::string_view text) {
  std::vector<UChar> wide(text.size() + 1);
  int32_t wide_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);

  std::vector<UChar> lower(static_cast<std::size_t>(wide_length) * 3 + 1);
  status = U_ZERO_ERROR;
  const int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                            wide_length, "", &status);
  if (U_FAILURE(status)) return std::string(text);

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
    const UChar32 c = next_code_point(text, at);
    switch (c) {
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
    if (c < 0 || unprintable(c) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c < 0 ? 0xFFFD : c));
      quoted += escape;
    } else {
      quoted.append(text.substr(start, at - start));
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace kolmi::shell
