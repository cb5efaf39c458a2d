// The framework's own page commands ("plugin:<facility>|<name>"), answered on the main thread.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "webshell/call.h"

namespace kolmi::webshell {

struct CoreScope {
  const std::shared_ptr<WindowCore>& caller;
  const std::shared_ptr<AppCore>& app;
};

using CoreBody = Reply (*)(const Call& call, const CoreScope& scope);
// A query of one window: the one the optional "label" argument names, else the caller.
using WindowQuery = Reply (*)(WindowCore& window);

struct CoreCommand {
  std::string_view name;  // the full name, "plugin:window|title"
  CoreBody body = nullptr;
  WindowQuery window_query = nullptr;
};

std::span<const CoreCommand> app_commands();
std::span<const CoreCommand> event_commands();
std::span<const CoreCommand> window_commands();
std::span<const CoreCommand> webview_commands();
std::span<const CoreCommand> path_commands();

// Answers the call and gives true when the name is a core command; false leaves it unanswered.
bool run_core_command(Call call, const std::shared_ptr<WindowCore>& caller, const std::shared_ptr<AppCore>& app);

}  // namespace kolmi::webshell
