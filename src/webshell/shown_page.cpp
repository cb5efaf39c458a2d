#include "webshell/shown_page.h"

#include "url/url.h"

namespace kolmi::webshell {
namespace {

struct ShownPage {
  std::optional<std::string> committed;
};

GQuark shown_page_quark() { return g_quark_from_static_string("kolmi-webshell-shown-page"); }

ShownPage* shown_page(WebKitWebView* web_view) {
  return static_cast<ShownPage*>(g_object_get_qdata(G_OBJECT(web_view), shown_page_quark()));
}

}  // namespace

bool within_shown_origin(std::string_view shown, std::string_view next) {
  const std::optional<url::Url> from = url::parse(shown);
  const std::optional<url::Url> to = url::parse(next);
  if (!from || !to) return false;
  // Scheme, host and port as the parser reads them (a default port is none). Not the
  // origin record: a blob: address takes its inner address's origin, and a move from a
  // blob document to the page it came from is a new document, not a history move.
  return from->scheme() == to->scheme() && from->host_record() == to->host_record() &&
         from->port_number() == to->port_number();
}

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
        if (within_shown_origin(*page->committed, address)) page->committed = address;
      }));
}

std::optional<std::string> shown_address(WebKitWebView* web_view) {
  ShownPage* page = shown_page(web_view);
  if (!page) return std::nullopt;
  return page->committed;
}

}  // namespace kolmi::webshell
