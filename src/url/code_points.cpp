/*
 * Lower-cases a copy byte by byte; bytes above 0x7F pass through unchanged.
 */
#include "url/code_points.h"

namespace kolmi::url {

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace kolmi::url
