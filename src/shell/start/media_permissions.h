// Camera, microphone and location for the panel's own pages; every other request denied.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace kolmi::shell {

enum class PermissionKind { Geolocation, UserMedia, Other };

// Allowed only for geolocation and user media, while the web view shows an https page
// whose host is the allowed host, byte for byte.
bool permission_allowed(PermissionKind kind, std::optional<std::string_view> page_address,
                        const std::optional<std::string>& allowed_host);

// Turns on WebRTC and media streams in the web view's settings.
void enable_media_in_webview(WebKitWebView* web_view);

// Answers every permission request of the web view for its life.
void grant_media_permissions(WebKitWebView* web_view, std::optional<std::string> allowed_host);

}  // namespace kolmi::shell
