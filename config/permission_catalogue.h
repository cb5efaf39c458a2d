// Every permission a capability of this application could grant: the application's own
// commands and the framework's core facilities. Fixed when the program is made.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kolmi::config {

// Key of the manifest that holds the application's own permissions.
inline constexpr std::string_view app_manifest_key = "__app-acl__";
// Identifier of a manifest's default set.
inline constexpr std::string_view default_set_id = "default";

enum class TargetPlatform { Linux, Windows, MacOS, Android, IOS };

// One `allow-` or `deny-` entry. Command names are bare: `set_size`, never
// `plugin:window|set_size`.
struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<nlohmann::json>> scope_allowed;
  std::optional<std::vector<nlohmann::json>> scope_denied;
  // Absent: the permission applies on every platform.
  std::optional<std::vector<TargetPlatform>> platforms;
  std::optional<std::uint64_t> version;
};

// A named list of permission references. A reference with a colon names the manifest before
// its last colon and the entry after it (`core:app:default`); one without a colon names an
// entry of the manifest that holds the set.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> named_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifests by key, ordered byte by byte.
using PermissionCatalogue = std::map<std::string, PermissionManifest, std::less<>>;

// `allow-` or `deny-` followed by the command name with each underscore made a hyphen.
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// The application's own page commands, in the order their permissions are granted.
std::span<const std::string_view> own_commands();

PermissionCatalogue build_permission_catalogue();

}  // namespace kolmi::config
