/*
 * Reads UTF-8 one step at a time and builds validation, repair, cutting and trimming on that
 * single decoder. A step reports a code point, the bytes it covers and whether they were
 * well-formed. The length is at least one even for bad input, so each loop that advances by it
 * comes to an end. Repair and cutting write one U+FFFD for a bad step, while trimming stops there.
 */
#include "base/text.h"

namespace kolmi {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The sequence length a lead byte opens, and the bounds of the byte after it (Unicode
// Table 3-7): those bounds are what make overlong forms and surrogates ill-formed.
struct LeadInfo {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

LeadInfo lead_info(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead >= 0xE1 && lead <= 0xEC) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xEE && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Length of the white-space character that ends `text`, or 0.
std::size_t white_space_at_back(std::string_view text) {
  // Tries the last one to four bytes. A suffix that begins inside a character starts with a
  // continuation byte and fails to decode, so the first match is the whole last character: for
  // U+3000 (E3 80 80), lengths 1 and 2 fail and 3 matches.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const Utf8Step step = decode_utf8_front(text.substr(text.size() - length));
    if (step.valid && step.length == length) return is_white_space(step.code_point) ? length : 0;
  }
  return 0;
}

}  // namespace

Utf8Step decode_utf8_front(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1, true};
  const LeadInfo info = lead_info(lead);
  if (info.length == 0) return {kReplacementCharacter, 1, false};
  // Keeps the payload bits of the lead byte: for 0xE2 the length is 3, 0x7F >> 3 is 0x0F, and the
  // value starts as 2.
  char32_t value = lead & (0x7F >> info.length);
  for (std::size_t k = 1; k < info.length; ++k) {
    // Input ended inside a sequence. The k bytes seen so far form one bad step, so a trailing E2
    // 82 becomes a single U+FFFD.
    if (k >= bytes.size()) return {kReplacementCharacter, k, false};
    const auto next = static_cast<unsigned char>(bytes[k]);
    const unsigned char low = k == 1 ? info.second_low : 0x80;
    const unsigned char high = k == 1 ? info.second_high : 0xBF;
    // The offending byte is left out of the length and is decoded next as a possible lead: E2 41
    // gives U+FFFD, then "A".
    if (next < low || next > high) return {kReplacementCharacter, k, false};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, info.length, true};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (is_ascii(bytes[i])) {
      ++i;
      continue;
    }
    const Utf8Step step = decode_utf8_front(bytes.substr(i));
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (is_ascii(bytes[i])) {
      out.push_back(bytes[i++]);
      continue;
    }
    const Utf8Step step = decode_utf8_front(bytes.substr(i));
    out.append(step.valid ? bytes.substr(i, step.length) : kReplacementUtf8);
    i += step.length;
  }
  return out;
}

std::string first_scalar_values(std::string_view bytes, std::size_t limit) {
  std::string out;
  for (std::size_t count = 0; count < limit && !bytes.empty(); ++count) {
    const Utf8Step step = decode_utf8_front(bytes);
    out.append(step.valid ? bytes.substr(0, step.length) : kReplacementUtf8);
    bytes.remove_prefix(step.length);
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const Utf8Step step = decode_utf8_front(text);
    if (!step.valid || !is_white_space(step.code_point)) break;
    text.remove_prefix(step.length);
  }
  while (std::size_t length = white_space_at_back(text)) text.remove_suffix(length);
  return text;
}

}  // namespace kolmi
