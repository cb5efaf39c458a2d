/*
 * Turns bytes into "%XX" escapes and back: encoding looks each byte up in the bit table of the
 * chosen set, while decoding needs no set and may yield bytes that are not UTF-8.
 */
#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace kolmi::url {

void append_escaped_byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
  out.append(escape, 3);
}

void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set) {
  // Path has the value 4, so its mask is 1 << 4 = 16; a table entry with that bit set means the
  // byte is escaped.
  const auto mask = static_cast<std::uint8_t>(1U << static_cast<unsigned>(set));
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t run = i;
    while (run < utf8.size() && (detail::kEncodeSetBits[static_cast<unsigned char>(utf8[run])] & mask) == 0) ++run;
    out.append(utf8.data() + i, run - i);
    if (run == utf8.size()) break;
    append_escaped_byte(out, static_cast<unsigned char>(utf8[run]));
    i = run + 1;
  }
}

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  out.reserve(utf8.size());
  append_percent_encoded(out, utf8, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    // Both digits must lie inside the input, so a trailing "%4" is copied as it stands; "%4a"
    // gives 4 * 16 + 10 = 74, the letter "J".
    if (byte == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                       hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

}  // namespace kolmi::url
