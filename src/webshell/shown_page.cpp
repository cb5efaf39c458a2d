#include "webshell/shown_page.h"

#include <memory>

#include "base/glib_handle.h"

namespace kolmi::webshell {
namespace {

struct ShownPage {
  std::optional<std::string> committed;
};

GQuark shown_page_quark() { return g_quark_from_static_string("kolmi-webshell-shown-page"); }

ShownPage* shown_page(WebKitWebView* web_view) {
  return static_cast<ShownPage*>(g_object_get_qdata(G_OBJECT(web_view), shown_page_quark()));
}

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Scheme, host and port; nothing when the address does not parse.
std::optional<std::string> origin_of(const char* address) {
  GErrorSlot error;
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(address, G_URI_FLAGS_NONE, error.out()));
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  return std::string(g_uri_get_scheme(uri.get())) + "://" + (host ? host : "") + ":" +
         std::to_string(g_uri_get_port(uri.get()));
}

}  // namespace

void track_shown_page(WebKitWebView* web_view, std::vector<SignalConnection>& connections,
                      std::function<void()> committed) {
  g_object_set_qdata_full(G_OBJECT(web_view), shown_page_quark(), new ShownPage,
                          [](gpointer page) { delete static_cast<ShownPage*>(page); });
  connections.push_back(connect_signal<void(WebKitWebView*, WebKitLoadEvent)>(
      web_view, "load-changed", [committed = std::move(committed)](WebKitWebView* view, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        if (const char* address = webkit_web_view_get_uri(view)) shown_page(view)->committed = address;
        committed();
      }));
  // The web view's address moves ahead to a load's target as soon as it is asked for. Only
  // a move within the shown document's origin (history.pushState, a fragment) is followed
  // before the new document commits; it changes nothing an origin check depends on.
  connections.push_back(connect_signal<void(WebKitWebView*, GParamSpec*)>(
      web_view, "notify::uri", [](WebKitWebView* view, GParamSpec*) {
        ShownPage* page = shown_page(view);
        const char* address = webkit_web_view_get_uri(view);
        if (!page->committed || !address) return;
        std::optional<std::string> now = origin_of(address);
        if (now && now == origin_of(page->committed->c_str())) page->committed = address;
      }));
}

std::optional<std::string> shown_address(WebKitWebView* web_view) {
  ShownPage* page = shown_page(web_view);
  if (!page) return std::nullopt;
  return page->committed;
}

}  // namespace kolmi::webshell
