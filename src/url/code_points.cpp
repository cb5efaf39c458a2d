#include "url/code_points.h"

namespace kolmi::url {

namespace {

// Bounds of the second byte of a sequence by its lead byte (Unicode Table 3-7), which is what
// makes overlong forms and surrogates invalid.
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

// The length of the valid sequence at bytes[i], or of the maximal invalid subsequence there
// with `valid` false.
std::size_t sequence_at(std::string_view bytes, std::size_t i, bool& valid) {
  const LeadInfo info = lead_info(static_cast<unsigned char>(bytes[i]));
  valid = false;
  if (info.length == 0) return 1;
  std::size_t consumed = 1;
  for (std::size_t k = 1; k < info.length; ++k) {
    if (i + consumed >= bytes.size()) return consumed;
    const auto next = static_cast<unsigned char>(bytes[i + consumed]);
    const unsigned char low = k == 1 ? info.second_low : 0x80;
    const unsigned char high = k == 1 ? info.second_high : 0xBF;
    if (next < low || next > high) return consumed;
    ++consumed;
  }
  valid = true;
  return consumed;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = false;
    i += sequence_at(bytes, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    bool valid = false;
    const std::size_t length = sequence_at(bytes, i, valid);
    if (valid) {
      out.append(bytes.substr(i, length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += length;
  }
  return out;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace kolmi::url
