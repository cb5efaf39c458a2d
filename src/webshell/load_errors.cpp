#include "webshell/load_errors.h"

#include <string>

#include "base/glib_handle.h"

namespace kolmi::webshell {
namespace {

std::string escaped(const char* text) {
  GCharPtr escaped_text(g_markup_escape_text(text ? text : "", -1));
  return escaped_text.get();
}

void show_error_page(WebKitWebView* web_view, const char* address, const char* headline, const char* detail) {
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escaped(headline) +
      "</title><style>body{font:15px sans-serif;margin:15vh auto;max-width:36em;padding:0 1em;color:#333}"
      "a{color:#07c}</style></head><body><h1>" + escaped(headline) + "</h1><p>" + escaped(detail) +
      "</p><p><a href=\"" + escaped(address) + "\">Try again</a></p></body></html>";
  webkit_web_view_load_alternate_html(web_view, page.c_str(), address, address);
}

// Loads that end because another load replaced them are not failures the user should see.
bool superseded(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

void watch_load_failures(WebKitWebView* web_view, std::vector<SignalConnection>& connections) {
  connections.push_back(connect_signal<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
      web_view, "load-failed", [](WebKitWebView* view, WebKitLoadEvent, gchar* address, GError* error) -> gboolean {
        if (superseded(error)) return FALSE;
        show_error_page(view, address, "This page could not be loaded", error ? error->message : "");
        return TRUE;
      }));
  connections.push_back(connect_signal<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      web_view, "web-process-terminated", [](WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const char* detail = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                 ? "The page used too much memory and was stopped."
                                 : "The page stopped unexpectedly.";
        const char* address = webkit_web_view_get_uri(view);
        show_error_page(view, address ? address : "about:blank", "This page stopped", detail);
      }));
}

}  // namespace kolmi::webshell
