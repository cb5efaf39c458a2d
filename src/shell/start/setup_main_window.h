// The set-up hook: builds the main window once the event loop is ready.
#pragma once

#include <string>

#include "base/expected.h"
#include "url/address.h"
#include "webshell/app.h"

namespace kolmi::shell {

// What start-up hands to the set-up hook. The start address keeps its text as given (the
// page's __QK_PANEL_URL, the sign-out watcher) beside the one parse made of it.
struct ShellStart {
  std::string title;
  url::Address start_address;
};

inline constexpr const char* main_window_label = "main";

kolmi::Expected<void, std::string> setup_main_window(webshell::App& app, const ShellStart& start);

}  // namespace kolmi::shell
