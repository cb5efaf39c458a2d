/*
 * Opens or re-uses a window for an address a page asks for. The address must parse and be https on
 * the panel's host before any window is looked up. The cleaned label then decides between bringing
 * an open window forward and building a new one, whose size is clamped and whose script is given
 * the panel address.
 */
#include "shell/commands/open_window.h"

#include "shell/commands/own_page.h"
#include "shell/commands/window_size.h"
#include "shell/start/initialization_script.h"
#include "url/url.h"
#include "webshell/window_builder.h"

namespace kolmi::shell {
namespace {

constexpr std::size_t kLongestLabel = 48;

// Narrower than the framework's own label rule: no "/" or ":".
bool further_window_label_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

webshell::Reply refuse(std::string_view why) { return kolmi::Unexpected("kolmi_open_window: " + std::string(why)); }

}  // namespace

std::string further_window_label(std::optional<std::string_view> requested) {
  std::string label;
  // Characters outside the set are dropped and do not count towards the limit. "room/1" and
  // "room:1" both become "room1", so the second request finds the first one's window.
  for (char c : requested.value_or(std::string_view{})) {
    if (label.size() == kLongestLabel) break;
    if (further_window_label_character(c)) label.push_back(c);
  }
  return label.empty() ? std::string(kDefaultFurtherWindowLabel) : label;
}

webshell::Reply kolmi_open_window(const webshell::App& app, const url::Address& panel, std::string_view url,
                               std::optional<double> width,
                               std::optional<double> height, std::optional<std::string> label,
                               std::optional<std::string> title) {
  if (!panel.parsed) return refuse("no panel address");
  std::optional<url::Url> address = url::parse(url);
  if (!address) return refuse("bad address");
  if (!is_on_panel_host(*address, panel)) return refuse("foreign host refused");

  // The same cleaned label serves for the lookup and the build, so repeating a request finds the
  // window it made earlier.
  const std::string window_label = further_window_label(label);
  if (std::optional<webshell::Window> open = app.window(window_label)) {
    // The page asked for this window to be in front; it keeps its address, size and title.
    (void)open->show();
    (void)open->focus();
    return nullptr;
  }

  const WindowSize size = clamped_window_size(width, height, kFurtherWindowSizeRange);
  // Opens the serialised form of the address that was checked, not the page's raw text.
  webshell::WindowBuilder builder(window_label, webshell::WindowUrl::external(address->href()));
  builder.title(title.value_or(kDefaultFurtherWindowTitle))
      .inner_size(size.width, size.height)
      .focused(true)
      .initialization_script(initialization_script(panel.parsed->href(), std::nullopt));
  kolmi::Expected<webshell::Window, std::string> built = app.build_window(std::move(builder));
  if (!built) return kolmi::Unexpected(built.error());
  (void)built->focus();
  // The window exists by now, so a failed focus does not turn the answer into an error.
  return nullptr;
}

}  // namespace kolmi::shell
