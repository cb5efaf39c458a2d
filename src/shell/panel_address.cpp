/*
 * Builds the panel's address from the build's web origin and lets an argument replace it only when
 * that argument parses as https on the same host; anything else falls back to the built-in
 * address.
 */
#include "shell/panel_address.h"

#include <glib.h>

#include "kolmi/build_settings.h"
#include "url/url.h"

namespace kolmi::shell {

std::string panel_address() {
  return std::string(kolmi::build::web_origin) + "/app/inbox?standalone=1&sv=1.0.0.13";
}

std::string choose_start_address(std::optional<std::string_view> first_argument) {
  std::string panel = panel_address();
  // Arguments that are not UTF-8 cannot name an address: keep the built-in one.
  if (!first_argument || !g_utf8_validate_len(first_argument->data(), first_argument->size(), nullptr)) return panel;
  std::optional<url::Url> candidate = url::parse(*first_argument);
  std::optional<url::Url> built_in = url::parse(panel);
  if (!candidate || !built_in) return panel;
  if (candidate->scheme() != "https" || !candidate->has_host()) return panel;
  if (candidate->hostname() != built_in->hostname()) return panel;
  // Returns the argument's own text, so nothing that parsing normalises changes in it.
  return std::string(*first_argument);
}

}  // namespace kolmi::shell
