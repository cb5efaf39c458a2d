#include "shell/start/panel_address.h"

#include "base/text.h"
#include "kolmi/build_settings.h"

namespace kolmi::shell {

std::string panel_address() {
  return std::string(kolmi::build::web_origin) + "/app/inbox?standalone=1&sv=1.0.0.13";
}

url::Address read_panel_address() { return url::Address(panel_address()); }

url::Address choose_start_address(const url::Address& panel, std::optional<std::string_view> first_argument) {
  // Arguments that are not UTF-8 cannot name an address: keep the built-in one.
  if (!first_argument || !kolmi::is_valid_utf8(*first_argument)) return panel;
  url::Address candidate{std::string(*first_argument)};
  if (!candidate.parsed || !panel.parsed) return panel;
  if (!url::is_https_on_host(*candidate.parsed, panel.parsed->hostname())) return panel;
  return candidate;
}

}  // namespace kolmi::shell
