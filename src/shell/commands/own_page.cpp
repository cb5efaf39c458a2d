/*
 * Decides whether an address or a window belongs to the panel, each test building on the narrower
 * one. Anything that cannot be established, such as a missing panel address, an unreadable window
 * address or a failed parse, counts as no.
 */
#include "shell/commands/own_page.h"

#include <optional>

#include "shell/start/setup_main_window.h"
#include "url/url.h"

namespace kolmi::shell {

bool is_on_panel_host(const url::Url& address, const url::Address& panel) {
  return panel.parsed && panel.parsed->has_host() && url::is_https_on_host(address, panel.parsed->hostname());
}

bool is_own_page_address(std::string_view label, std::string_view current_address, const url::Address& panel) {
  if (label != main_window_label) return false;
  std::optional<url::Url> shown = url::parse(current_address);
  return shown && is_on_panel_host(*shown, panel);
}

bool is_own_page(const webshell::Window& window, const url::Address& panel) {
  kolmi::Expected<std::string, std::string> shown = window.shown_url();
  return shown && is_own_page_address(window.label(), *shown, panel);
}

}  // namespace kolmi::shell
