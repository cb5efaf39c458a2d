// The resolved permission table: for each command a page may call, the grants that admit it.
// Built once from the application's one capability; admission only reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "config/label_pattern.h"
#include "config/permission_catalogue.h"
#include "url/pattern.h"

namespace kolmi::config {

// The kind of page a grant is for.
struct ExecutionContext {
  // A page the application serves itself.
  struct Local {};
  // A page at an outside address matching `pattern`, parsed once and shared by every grant
  // that names it.
  struct Remote {
    std::shared_ptr<const url::Pattern> pattern;
    std::string text;
  };

  std::variant<Local, Remote> kind;

  bool is_local() const { return std::holds_alternative<Local>(kind); }
  const Remote* remote() const { return std::get_if<Remote>(&kind); }
};

// One grant.
struct ResolvedCommand {
  ExecutionContext context;
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Full command name (`kolmi_window_ctl`, `plugin:window|title`) to its grants, byte-ordered.
using GrantTable = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

struct ResolvedPermissions {
  // Whether the application's own commands (no `plugin:` prefix) need a grant like core ones.
  bool own_commands_need_grant = true;
  GrantTable allowed_commands;
  GrantTable denied_commands;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope, std::less<>> global_scopes;
};

// What a capability grants, and to which pages and labels.
struct Capability {
  bool local = false;
  // URL pattern constructor strings, in grant order after the local grant.
  std::vector<std::string> remote_origins;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  // Permission references, resolved against the catalogue.
  std::vector<std::string> permissions;
};

// This application's one capability: local pages and the platform's https origins, for the
// windows "main", "kolmi-battle-*" and "private-*".
Capability shell_capability();

// Key of a command in the table: own commands keep their bare name; a command of manifest
// `core:NAME` (or any other plugin manifest) becomes `plugin:NAME|command`.
std::string command_key(std::string_view manifest_key, std::string_view command);

// Fails only on built-in data that cannot hold: a reference that names nothing, a pattern
// that does not parse, or a granted permission with a scope (which this table cannot carry).
Expected<ResolvedPermissions, std::string> resolve_capability(const PermissionCatalogue& catalogue,
                                                              const Capability& capability);

}  // namespace kolmi::config
