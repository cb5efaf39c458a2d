#include "shared_signin/handoff_url.h"

#include "base/text.h"
#include "kolmi/build_settings.h"

namespace kolmi::shared_signin {

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string sanitize_next_path(std::string_view address) {
  std::string_view text = trim_white_space(address);
  if (auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) text.remove_prefix(scheme_end + 3);
  const auto start = text.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  text.remove_prefix(start);
  // Browsers read "\" as "/" and drop tabs and line breaks in addresses, so a leading
  // run of them after the first "/" would name another host ("/\evil" is "//evil").
  std::size_t rest = text.front() == '/' ? text.find_first_not_of("/\\\t\n\r") : 0;
  if (rest == std::string_view::npos) rest = text.size();
  return "/" + std::string(text.substr(rest));
}

std::string session_handoff_url(std::string_view ticket, std::string_view next_path) {
  std::string url(build::web_origin);
  url += "/api/sso/session?ticket=";
  url += percent_encode_component(ticket);
  url += "&next=";
  url += percent_encode_component(next_path);
  return url;
}

}  // namespace kolmi::shared_signin
