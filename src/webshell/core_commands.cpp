/*
 * Finds and runs the commands the framework answers itself. run_core_command looks the full name
 * up in one table merged from five families, runs the entry's body or window query, and answers
 * the call with the Reply that comes back, so the bodies only compute a result. Names under a
 * facility that is not offered are rejected with a text, and any other name gives false. The event
 * commands record page listeners on the calling window and hand emitted events to the application
 * core.
 */
#include "webshell/core_commands.h"

#include <array>
#include <string>
#include <unordered_map>

#include "webshell/app_core.h"

namespace kolmi::webshell {
namespace {

// Facilities this framework does not offer on this desktop: their admitted commands say so.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> unavailable = {{
    {"plugin:menu|", "menus"},
    {"plugin:tray|", "tray icons"},
    {"plugin:image|", "images"},
    {"plugin:resources|", "resources"},
}};

// Built on first use and kept. Keys and pointers refer to the families' own entries, so each
// family must return storage that lasts as long as the program.
const std::unordered_map<std::string_view, const CoreCommand*>& table() {
  static const auto commands = [] {
    std::unordered_map<std::string_view, const CoreCommand*> all;
    for (auto family : {app_commands(), event_commands(), window_commands(), webview_commands(), path_commands()}) {
      // The reference matters, as the address of a loop copy would dangle. emplace keeps the first
      // entry when a name occurs twice.
      for (const CoreCommand& command : family) all.emplace(command.name, &command);
    }
    return all;
  }();
  return commands;
}

Reply run_window_query(const Call& call, const CoreScope& scope, WindowQuery query) {
  auto label = call.optional_string("label");
  if (!label) return kolmi::Unexpected(label.error());
  if (!*label) return query(*scope.caller);
  auto it = scope.app->windows.find(**label);
  // An entry that is no longer alive gets the same error as an unknown label.
  if (it == scope.app->windows.end() || !it->second->alive) {
    return kolmi::Unexpected(call.command() + ": no window is labelled \"" + **label + "\"");
  }
  return query(*it->second);
}

Reply version(const Call&, const CoreScope& scope) { return scope.app->settings.info.version; }
Reply name(const Call&, const CoreScope& scope) { return scope.app->settings.info.name; }
Reply identifier(const Call&, const CoreScope& scope) { return scope.app->settings.info.identifier; }
Reply own_version(const Call&, const CoreScope&) { return std::string(framework_version); }
// Not installed from a package this framework knows of.
Reply bundle_type(const Call&, const CoreScope&) { return nullptr; }
Reply multiple_windows(const Call&, const CoreScope&) { return true; }

// Application-wide events (a platform's back button, say) do not exist on this desktop: a
// listener is accepted and never called.
Reply register_listener(const Call& call, const CoreScope&) {
  // The values are read just to refuse a malformed call: the event must be a string, while the
  // handler may be missing.
  if (auto event = call.required_string("event"); !event) return kolmi::Unexpected(event.error());
  if (auto handler = call.optional_u64("handler"); !handler) return kolmi::Unexpected(handler.error());
  return nullptr;
}
Reply remove_listener(const Call& call, const CoreScope&) {
  if (auto event = call.required_string("event"); !event) return kolmi::Unexpected(event.error());
  if (auto id = call.optional_u64("id"); !id) return kolmi::Unexpected(id.error());
  return nullptr;
}

// Shared by listen, unlisten, emit and emit_to, so a name refused for one is refused for the
// others.
kolmi::Expected<std::string, std::string> event_name(const Call& call) {
  auto event = call.required_string("event");
  if (!event) return event;
  if (!valid_framework_name(*event)) {
    return kolmi::Unexpected(call.command() +
                             ": event names may only hold ASCII letters, digits and \"-\", \"/\", \":\", \"_\"");
  }
  return event;
}

Reply listen(const Call& call, const CoreScope& scope) {
  auto event = event_name(call);
  if (!event) return kolmi::Unexpected(event.error());
  auto handler = call.optional_u64("handler");
  if (!handler) return kolmi::Unexpected(handler.error());
  if (!*handler) return kolmi::Unexpected(call.command() + ": argument \"handler\" is required");
  scope.caller->page_listeners[*event].insert(**handler);
  // The handler number doubles as the listener's id: a listen with handler 7 stores and answers 7,
  // and unlisten with eventId 7 removes it.
  return **handler;
}

Reply unlisten(const Call& call, const CoreScope& scope) {
  auto event = event_name(call);
  if (!event) return kolmi::Unexpected(event.error());
  auto id = call.optional_u64("eventId");
  if (!id) return kolmi::Unexpected(id.error());
  // find, unlike operator[], adds no entry for an unknown event. An unknown event or a missing
  // eventId still answers null, not an error.
  auto it = scope.caller->page_listeners.find(*event);
  if (it != scope.caller->page_listeners.end() && *id) {
    it->second.erase(**id);
    if (it->second.empty()) scope.caller->page_listeners.erase(it);
  }
  return nullptr;
}

Reply emit(const Call& call, const CoreScope& scope) {
  auto event = event_name(call);
  if (!event) return kolmi::Unexpected(event.error());
  auto payload = call.optional_json("payload");
  if (!payload) return kolmi::Unexpected(payload.error());
  scope.app->deliver_event(std::nullopt, *event, nlohmann::ordered_json(*payload));
  return nullptr;
}

// The target is not compared with the application's windows here, so this function itself reports
// no error for an unknown one.
Reply emit_to(const Call& call, const CoreScope& scope) {
  auto target = call.required_string("target");
  if (!target) return kolmi::Unexpected(target.error());
  auto event = event_name(call);
  if (!event) return kolmi::Unexpected(event.error());
  auto payload = call.optional_json("payload");
  if (!payload) return kolmi::Unexpected(payload.error());
  scope.app->deliver_event(*target, *event, nlohmann::ordered_json(*payload));
  return nullptr;
}

constexpr CoreCommand app_table[] = {
    {"plugin:app|version", version},
    {"plugin:app|name", name},
    {"plugin:app|framework_version", own_version},
    {"plugin:app|identifier", identifier},
    {"plugin:app|bundle_type", bundle_type},
    {"plugin:app|register_listener", register_listener},
    {"plugin:app|remove_listener", remove_listener},
    {"plugin:app|supports_multiple_windows", multiple_windows},
};

constexpr CoreCommand event_table[] = {
    {"plugin:event|listen", listen},
    {"plugin:event|unlisten", unlisten},
    {"plugin:event|emit", emit},
    {"plugin:event|emit_to", emit_to},
};

}  // namespace

std::span<const CoreCommand> app_commands() { return app_table; }
std::span<const CoreCommand> event_commands() { return event_table; }

const CoreCommand* find_core_command(std::string_view name) {
  const auto& commands = table();
  auto it = commands.find(name);
  return it == commands.end() ? nullptr : it->second;
}

std::optional<std::string> unavailable_answer(std::string_view name) {
  for (const auto& [prefix, facility] : unavailable) {
    // The prefix ends in the bar, so "plugin:menubar|x" does not count as a menu command.
    if (name.starts_with(prefix)) {
      return std::string(name) + ": " + std::string(facility) + " are not available in this application";
    }
  }
  return std::nullopt;
}

// Takes the call by value, so it is gone even when this gives false; the channel keeps its own
// pointer to the reply slot to answer then.
bool run_core_command(Call call, const std::shared_ptr<WindowCore>& caller, const std::shared_ptr<AppCore>& app) {
  if (const CoreCommand* command = find_core_command(call.command())) {
    const CoreScope scope{caller, app};
    // A body wins over a query. An entry needs one of the two, since a null body leads straight to
    // calling the query.
    Reply reply = command->body ? command->body(call, scope) : run_window_query(call, scope, command->window_query);
    std::move(call).answer(std::move(reply));
    return true;
  }
  if (auto text = unavailable_answer(call.command())) {
    std::move(call).reject(std::move(*text));
    return true;
  }
  return false;
}

}  // namespace kolmi::webshell
