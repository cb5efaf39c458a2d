// The framework's own page commands ("plugin:<facility>|<name>"), answered on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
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

// The command of that full name among the five families above, or null.
const CoreCommand* find_core_command(std::string_view name);
// For a command of a facility this framework does not offer (menus, tray icons, images,
// resources): the text it is answered with. Nothing for any other name.
std::optional<std::string> unavailable_answer(std::string_view name);

// Answers the call and gives true when the name is a core command; false leaves it unanswered.
bool run_core_command(Call call, const std::shared_ptr<WindowCore>& caller, const std::shared_ptr<AppCore>& app);

}  // namespace kolmi::webshell
