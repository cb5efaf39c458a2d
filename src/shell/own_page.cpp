/*
 * Decides whether a window shows the shell's own panel, from its label and the address it shows at
 * that moment; an address that cannot be read or parsed counts as no.
 */
#include "shell/own_page.h"

#include <optional>

#include "shell/panel_address.h"
#include "shell/setup_main_window.h"
#include "url/url.h"

namespace kolmi::shell {

bool is_https_on_panel_host(const url::Url& address, const url::Url& panel) {
  // The host names must be equal, so a subdomain of the panel's host does not count.
  return address.scheme() == "https" && address.has_host() && panel.has_host() &&
         address.hostname() == panel.hostname();
}

bool is_own_page_address(std::string_view label, std::string_view current_address) {
  std::optional<url::Url> panel = url::parse(panel_address());
  if (!panel) return false;
  std::optional<url::Url> shown = url::parse(current_address);
  return shown && is_https_on_panel_host(*shown, *panel) && label == main_window_label;
}

bool is_own_page(const webshell::Window& window) {
  kolmi::Expected<std::string, std::string> shown = window.shown_url();
  return shown && is_own_page_address(window.label(), *shown);
}

}  // namespace kolmi::shell
