// The text rules every library shares: Unicode White_Space, strict UTF-8, its repair with
// U+FFFD, trimming and cutting to a number of characters. Rules that need ICU's full
// character data (case mapping, general categories) live with the code that needs them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolmi {

// The Unicode White_Space property (PropList.txt); unchanged since Unicode 6.3.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One step of UTF-8 decoding: a well-formed sequence, or else the maximal ill-formed
// subpart (Unicode 3.9, the unit that becomes one U+FFFD) with `code_point` U+FFFD.
// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the front of `bytes`, which must not be empty.
Utf8Step decode_utf8_front(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Every maximal ill-formed subpart becomes U+FFFD; well-formed text comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// The first `limit` characters (Unicode scalar values) of `bytes`, made valid as
// `to_valid_utf8` does; each U+FFFD put in counts as one character.
std::string first_scalar_values(std::string_view bytes, std::size_t limit);

// Removes White_Space from both ends. Stops at the first bytes that are not a well-formed
// white-space character, so ill-formed input is never cut apart.
std::string_view trim_white_space(std::string_view text);

}  // namespace kolmi
