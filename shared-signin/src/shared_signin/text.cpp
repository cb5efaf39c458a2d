/*
 * Checks and trims UTF-8 text with a decoder of its own. Both public functions walk forward with
 * decode_front, which yields one character and its byte length or nothing, so malformed bytes end
 * the walk. Trimming only narrows the view and copies nothing; the result still points into the
 * caller's text.
 */
#include "shared_signin/text.h"

#include <cstdint>
#include <optional>

namespace kolmi::shared_signin {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one well-formed UTF-8 sequence at the start of `text`.
std::optional<Decoded> decode_front(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // The bytes can have the right shape and still give a bad value: E0 80 80 decodes to 0, below
  // the minimum 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Decoded{value, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character that ends `text`, or 0.
std::size_t white_space_at_back(std::string_view text) {
  // Tries longer tails until one decodes as a whole. For a text ending in E3 80 80 the tails 80
  // and 80 80 fail, and the third gives U+3000, so the result is 3.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const auto tail = text.substr(text.size() - length);
    if (auto decoded = decode_front(tail); decoded && decoded->length == length) {
      return is_white_space(decoded->code_point) ? length : 0;
    }
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_front(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (auto decoded = decode_front(text)) {
    if (!is_white_space(decoded->code_point)) break;
    text.remove_prefix(decoded->length);
  }
  while (std::size_t length = white_space_at_back(text)) text.remove_suffix(length);
  return text;
}

}  // namespace kolmi::shared_signin
