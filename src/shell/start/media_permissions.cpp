/*
 * Answers a web view's permission requests by the type of request and the page on screen. The
 * signal handler sorts the request into a kind, reads the shown address and passes both to the
 * rule, then allows or denies at once. The allowed host moves into the handler and stays the same
 * for as long as it is connected.
 */
#include "shell/start/media_permissions.h"

#include "url/address.h"
#include "webshell/shown_page.h"
#include "webshell/signal.h"

namespace kolmi::shell {
namespace {

PermissionKind kind_of(WebKitPermissionRequest* request) {
  const GType type = G_OBJECT_TYPE(request);
  if (g_type_is_a(type, WEBKIT_TYPE_GEOLOCATION_PERMISSION_REQUEST)) return PermissionKind::Geolocation;
  if (g_type_is_a(type, WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST)) return PermissionKind::UserMedia;
  return PermissionKind::Other;
}

}  // namespace

bool permission_allowed(PermissionKind kind, std::optional<std::string_view> page_address,
                        const std::optional<std::string>& allowed_host) {
  // Without an allowed host or a shown address there is nothing to compare, so the request is
  // refused.
  if (kind == PermissionKind::Other || !allowed_host || !page_address) return false;
  std::optional<url::Url> page = url::parse(*page_address);
  // Plain http on the same host would hand camera and location to an unauthenticated page.
  return page && url::is_https_on_host(*page, *allowed_host);
}

void enable_media_in_webview(WebKitWebView* web_view) {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

void grant_media_permissions(WebKitWebView* web_view, std::optional<std::string> allowed_host) {
  webshell::connect_signal<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      web_view, "permission-request",
      [host = std::move(allowed_host)](WebKitWebView* view, WebKitPermissionRequest* request) -> gboolean {
        // The document on screen decides, not one still loading in its place.
        const std::optional<std::string> address = webshell::shown_address(view);
        // This view points into the string above, which lives until the handler returns.
        const auto page = address ? std::optional<std::string_view>(*address) : std::nullopt;
        if (permission_allowed(kind_of(request), page, host)) {
          webkit_permission_request_allow(request);
        } else {
          webkit_permission_request_deny(request);
        }
        // TRUE tells WebKit that the request has been dealt with, so its default handling does not
        // follow.
        return TRUE;
      })
      .detach();
}

}  // namespace kolmi::shell
