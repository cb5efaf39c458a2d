/*
 * Puts the globals ahead of the page script so that it can read them; an absent boot language gets
 * no line, an empty one is still written.
 */
#include "shell/start/initialization_script.h"

#include "scripts/page_script.h"
#include "shell/start/unicode_text.h"

namespace kolmi::shell {

std::string initialization_script(std::string_view panel_url, std::optional<std::string_view> boot_language) {
  std::string script = "window.__QK_PANEL_URL=" + quote_script_string(panel_url) + ";\n";
  if (boot_language) script += "window.__QK_BOOT_LANG=" + quote_script_string(*boot_language) + ";\n";
  script += scripts::page_script();
  return script;
}

}  // namespace kolmi::shell
