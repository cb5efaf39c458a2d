#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace kolmi::url {

void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t run = i;
    while (run < utf8.size() && !in_encode_set(static_cast<unsigned char>(utf8[run]), set)) ++run;
    out.append(utf8.data() + i, run - i);
    if (run == utf8.size()) break;
    const auto byte = static_cast<unsigned char>(utf8[run]);
    const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    out.append(escape, 3);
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
