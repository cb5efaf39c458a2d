#include "config/resolved_permissions.h"

#include <algorithm>
#include <set>
#include <utility>

#include "kolmi/build_settings.h"

namespace kolmi::config {
namespace {

constexpr std::string_view core_prefix = "core:";

struct GrantedPermission {
  std::string_view manifest_key;
  const Permission* permission;
};

// Follows permission references through the catalogue to the permissions they name.
class ReferenceResolver {
 public:
  explicit ReferenceResolver(const PermissionCatalogue& catalogue) : catalogue_(catalogue) {}

  Expected<void, std::string> add(std::string_view reference, std::string_view holding_manifest) {
    std::string_view manifest_key = holding_manifest;
    std::string_view entry = reference;
    if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      manifest_key = reference.substr(0, colon);
      entry = reference.substr(colon + 1);
    }
    auto manifest = catalogue_.find(manifest_key);
    if (manifest == catalogue_.end()) return unknown(reference);
    const auto& [key, content] = *manifest;

    if (auto permission = content.permissions.find(entry);
        permission != content.permissions.end()) {
      granted_.push_back({key, &permission->second});
      return {};
    }
    const PermissionSet* set = nullptr;
    if (entry == default_set_id && content.default_set) {
      set = &*content.default_set;
    } else if (auto named = content.named_sets.find(entry); named != content.named_sets.end()) {
      set = &named->second;
    }
    if (!set) return unknown(reference);
    // A set reached twice adds nothing new; this also ends reference cycles.
    if (!visited_sets_.insert(set).second) return {};
    for (const auto& inner : set->permissions) {
      if (auto added = add(inner, key); !added) return added;
    }
    return {};
  }

  const std::vector<GrantedPermission>& granted() const { return granted_; }

 private:
  static Expected<void, std::string> unknown(std::string_view reference) {
    return Unexpected("permission reference \"" + std::string{reference} +
                      "\" names nothing in the catalogue");
  }

  const PermissionCatalogue& catalogue_;
  std::set<const PermissionSet*> visited_sets_;
  std::vector<GrantedPermission> granted_;
};

bool applies_here(const Permission& permission) {
  return !permission.platforms || std::ranges::find(*permission.platforms, TargetPlatform::Linux) !=
                                      permission.platforms->end();
}

Expected<std::vector<LabelPattern>, std::string> parse_labels(
    const std::vector<std::string>& texts) {
  std::vector<LabelPattern> patterns;
  for (const auto& text : texts) {
    auto pattern = LabelPattern::parse(text);
    if (!pattern) return Unexpected(std::move(pattern).error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// The grants every command of the capability gets: local first, then one per remote origin.
Expected<std::vector<ResolvedCommand>, std::string> capability_grants(
    const Capability& capability) {
  auto windows = parse_labels(capability.windows);
  if (!windows) return Unexpected(std::move(windows).error());
  auto webviews = parse_labels(capability.webviews);
  if (!webviews) return Unexpected(std::move(webviews).error());

  std::vector<ExecutionContext> contexts;
  if (capability.local) contexts.push_back({ExecutionContext::Local{}});
  for (const auto& origin : capability.remote_origins) {
    auto pattern = url::Pattern::parse(origin);
    if (!pattern) {
      return Unexpected("remote origin pattern \"" + origin +
                        "\" does not parse: " + pattern.error());
    }
    contexts.push_back({ExecutionContext::Remote{
        std::make_shared<const url::Pattern>(std::move(*pattern)), origin}});
  }

  std::vector<ResolvedCommand> grants;
  for (auto& context : contexts) {
    grants.push_back({std::move(context), *windows, *webviews, std::nullopt});
  }
  return grants;
}

}  // namespace

Capability shell_capability() {
  Capability capability{
      .local = true,
      .remote_origins = {std::string{build::web_origin}, std::string{build::second_origin},
                         "https://*." + std::string{build::platform_domain}},
      .windows = {"main", "kolmi-battle-*", "private-*"},
      .webviews = {},
      .permissions = {"core:app:default", "core:event:default", "core:image:default",
                      "core:menu:default", "core:path:default", "core:resources:default",
                      "core:tray:default", "core:webview:default", "core:window:default"},
  };
  for (auto command : own_commands())
    capability.permissions.push_back(allow_permission_id(command));
  return capability;
}

std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == app_manifest_key) return std::string{command};
  if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
  std::string key = "plugin:";
  key += manifest_key;
  key += '|';
  key += command;
  return key;
}

Expected<ResolvedPermissions, std::string> resolve_capability(const PermissionCatalogue& catalogue,
                                                              const Capability& capability) {
  ReferenceResolver resolver{catalogue};
  for (const auto& reference : capability.permissions) {
    if (auto added = resolver.add(reference, app_manifest_key); !added) {
      return Unexpected(added.error());
    }
  }
  auto grants = capability_grants(capability);
  if (!grants) return Unexpected(std::move(grants).error());

  ResolvedPermissions resolved;
  for (const auto& [manifest_key, permission] : resolver.granted()) {
    if (!applies_here(*permission)) continue;
    if (permission->scope_allowed || permission->scope_denied) {
      return Unexpected("permission \"" + permission->identifier +
                        "\" carries a scope, which the resolved table does not support");
    }
    for (const auto& command : permission->commands_allowed) {
      resolved.allowed_commands.try_emplace(command_key(manifest_key, command), *grants);
    }
    for (const auto& command : permission->commands_denied) {
      resolved.denied_commands.try_emplace(command_key(manifest_key, command), *grants);
    }
  }
  return resolved;
}

}  // namespace kolmi::config
