// The session hand-off address the main window opens: the platform redeems a one-time
// ticket there and sends the page on to an in-app path.
#pragma once

#include <string>
#include <string_view>

namespace kolmi::shared_signin {

// origin + "/api/sso/session?ticket=" + ticket + "&next=" + path, both encoded.
std::string session_handoff_url(std::string_view ticket, std::string_view next_path);

// RFC 3986 percent-encoding over the UTF-8 bytes; only letters, digits and "-._~" stay.
std::string percent_encode_component(std::string_view text);

// Reduces an address or path to a path on the platform's own origin, beginning with
// exactly one "/".
std::string sanitize_next_path(std::string_view address);

}  // namespace kolmi::shared_signin
