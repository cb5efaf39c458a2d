#include "shell/start/setup_main_window.h"

#include <optional>

#include "shell/start/boot_language.h"
#include "shell/start/initialization_script.h"
#include "shell/start/media_permissions.h"
#include "signin/handoff.h"
#include "signin/sign_out_watch.h"
#include "url/url.h"

namespace kolmi::shell {
namespace {

bool is_web_scheme(const url::Url& address) { return address.scheme() == "http" || address.scheme() == "https"; }

bool starts_with_http_ignoring_case(std::string_view text) {
  return text.size() >= 4 && g_ascii_strncasecmp(text.data(), "http", 4) == 0;
}

}  // namespace

kolmi::Expected<void, std::string> setup_main_window(webshell::App& app, const ShellStart& start) {
  // A shared sign-in of another app opens the window on the platform's hand-off address.
  const url::Address window_address = signin::startup_signin_handoff(start.start_address);

  // Decided on the parsed scheme, so "HTTPS://…" opens the page like "https://…" does.
  const std::optional<url::Url>& parsed = window_address.parsed;
  if (!parsed && starts_with_http_ignoring_case(window_address.text)) {
    return kolmi::Unexpected(std::string("invalid start address: not an absolute URL"));
  }
  const bool external = parsed && is_web_scheme(*parsed);
  webshell::WindowUrl window_url =
      external ? webshell::WindowUrl::external(parsed->href()) : webshell::WindowUrl::app_page("index.html");

  const std::string language = boot_language(process_environment());
  webshell::WindowBuilder builder(main_window_label, std::move(window_url));
  builder.title(start.title)
      .inner_size(1280, 800)
      .min_inner_size(480, 360)
      .maximized(true)
      .visible(true)
      // Drops are the page's own in the main window.
      .file_drop_handler(false)
      .initialization_script(initialization_script(start.start_address.text, language));

  kolmi::Expected<webshell::Window, std::string> window = app.build_window(std::move(builder));
  if (!window) return kolmi::Unexpected(window.error());

  window->with_webview(enable_media_in_webview);
  // The permission host comes from the start address, whatever address the window opened.
  const std::optional<url::Url>& start_url = start.start_address.parsed;
  if (start_url && is_web_scheme(*start_url)) {
    std::optional<std::string> host;
    if (start_url->has_host()) host = start_url->hostname();
    window->with_webview([host = std::move(host)](WebKitWebView* view) mutable {
      grant_media_permissions(view, std::move(host));
    });
  }
  return signin::watch_for_sign_out(*window, start.start_address);
}

}  // namespace kolmi::shell
