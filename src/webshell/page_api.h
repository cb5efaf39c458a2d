// The global page API every web view's top frame gets: window.__WEBSHELL__.
#pragma once

#include <string>
#include <string_view>

namespace kolmi::webshell {

// The name of the script message handler the page API posts to.
inline constexpr const char* channel_handler_name = "webshell";

// A fresh random key (32 hex digits) for one web view's channel.
std::string new_channel_key();

// The page API script with the web view's key sealed in its closure.
std::string page_api_script(std::string_view key);

}  // namespace kolmi::webshell
