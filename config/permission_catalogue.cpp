#include "config/permission_catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kolmi::config {
namespace {

using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 20> own_command_names = {
    "kolmi_app_ready", "kolmi_gate_open", "kolmi_gate_show", "kolmi_open_app_window",
    "kolmi_open_window", "kolmi_signin_forget", "kolmi_signin_forget_here", "kolmi_signin_mint",
    "kolmi_signin_share", "kolmi_signin_state", "kolmi_update_begin", "kolmi_update_chunk",
    "kolmi_update_install", "kolmi_window_ctl", "rilo_devtools", "rilo_private_window",
    "rilo_set_options", "tts_available", "tts_speak", "tts_stop",
};

// Each core facility: the commands its default set allows, in the set's order, then the
// commands it holds but does not grant by default.

constexpr std::array<std::string_view, 8> app_default = {
    "version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
    "remove_listener", "supports_multiple_windows",
};
constexpr std::array<std::string_view, 7> app_other = {
    "hide", "show", "default_window_icon", "data_store_list", "data_store_remove", "set_theme",
    "set_dock_visibility",
};

constexpr std::array<std::string_view, 4> event_default = {
    "listen", "unlisten", "emit", "emit_to",
};

constexpr std::array<std::string_view, 5> image_default = {
    "new", "from_bytes", "from_path", "rgba", "size",
};

constexpr std::array<std::string_view, 22> menu_default = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
    "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
    "is_checked", "set_checked", "set_icon",
};

constexpr std::array<std::string_view, 8> path_default = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
    "is_absolute",
};

constexpr std::array<std::string_view, 1> resources_default = {
    "close",
};

constexpr std::array<std::string_view, 12> tray_default = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
    "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::array<std::string_view, 4> webview_default = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
};
constexpr std::array<std::string_view, 14> webview_other = {
    "create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
    "print", "reparent", "set_webview_size", "set_webview_position", "set_webview_zoom",
    "set_webview_focus", "set_webview_background_color", "set_webview_auto_resize",
    "clear_all_browsing_data",
};

// The window facility grants its queries and the internal maximize toggle, nothing that
// changes a window: pages change windows through the application's own commands.
constexpr std::array<std::string_view, 28> window_default = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
    "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
    "internal_toggle_maximize",
};
constexpr std::array<std::string_view, 50> window_other = {
    "create", "close", "destroy", "show", "hide", "center", "maximize", "minimize", "unmaximize",
    "unminimize", "toggle_maximize", "request_user_attention", "start_dragging",
    "start_resize_dragging", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
    "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen",
    "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
    "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar",
    "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces",
};

struct Facility {
  std::string_view key;
  Names granted_by_default;
  Names not_granted;
};

// In the order the umbrella `core` manifest's default set names them.
const std::array<Facility, 9> facilities = {{
    {"core:path", path_default, {}},
    {"core:event", event_default, {}},
    {"core:window", window_default, window_other},
    {"core:webview", webview_default, webview_other},
    {"core:app", app_default, app_other},
    {"core:image", image_default, {}},
    {"core:resources", resources_default, {}},
    {"core:menu", menu_default, {}},
    {"core:tray", tray_default, {}},
}};

std::string hyphenated(std::string_view prefix, std::string_view command) {
  std::string id{prefix};
  id += command;
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}

PermissionSet default_set(std::vector<std::string> references) {
  return PermissionSet{std::string{default_set_id}, {}, std::move(references)};
}

// Every command of a manifest gets exactly one allow and one deny permission.
void add_command_pair(PermissionManifest& manifest, std::string_view command) {
  Permission allow;
  allow.identifier = allow_permission_id(command);
  allow.commands_allowed.emplace_back(command);
  Permission deny;
  deny.identifier = deny_permission_id(command);
  deny.commands_denied.emplace_back(command);
  manifest.permissions.insert_or_assign(allow.identifier, std::move(allow));
  manifest.permissions.insert_or_assign(deny.identifier, std::move(deny));
}

}  // namespace

std::string allow_permission_id(std::string_view command) { return hyphenated("allow-", command); }
std::string deny_permission_id(std::string_view command) { return hyphenated("deny-", command); }

std::span<const std::string_view> own_commands() { return own_command_names; }

PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;

  PermissionManifest own;
  for (auto command : own_command_names) add_command_pair(own, command);
  catalogue.insert_or_assign(std::string{app_manifest_key}, std::move(own));

  std::vector<std::string> umbrella_references;
  for (const auto& facility : facilities) {
    PermissionManifest manifest;
    std::vector<std::string> references;
    for (auto command : facility.granted_by_default) {
      add_command_pair(manifest, command);
      references.push_back(allow_permission_id(command));
    }
    for (auto command : facility.not_granted) add_command_pair(manifest, command);
    manifest.default_set = default_set(std::move(references));
    umbrella_references.push_back(std::string{facility.key} + ":" + std::string{default_set_id});
    catalogue.insert_or_assign(std::string{facility.key}, std::move(manifest));
  }

  PermissionManifest umbrella;
  umbrella.default_set = default_set(std::move(umbrella_references));
  catalogue.insert_or_assign("core", std::move(umbrella));
  return catalogue;
}

}  // namespace kolmi::config
