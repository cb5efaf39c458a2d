#include "webshell/path_commands.h"

#include <glib.h>

#include <array>

#include "base/glib_handle.h"
#include "webshell/app_core.h"
#include "webshell/core_commands.h"

namespace kolmi::webshell {
namespace paths {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    std::string_view segment = path.substr(at, slash - at);
    at = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view working_directory) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend() && (resolved.empty() || resolved.front() != '/'); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
  }
  if (resolved.empty() || resolved.front() != '/') resolved = std::string(working_directory) + "/" + resolved;
  std::string normal = normalize(resolved);
  return std::string(without_trailing_slashes(normal));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string basename(std::string_view path, std::string_view suffix) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) base.remove_suffix(suffix.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  const std::string base = basename(path);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace paths

namespace {

using nlohmann::json;

kolmi::Expected<std::vector<std::string>, std::string> string_list(const Call& call, std::string_view key) {
  auto value = call.optional_json(key);
  if (!value) return kolmi::Unexpected(value.error());
  std::vector<std::string> parts;
  bool strings = value->is_array();
  if (strings) {
    for (const json& part : *value) strings = strings && part.is_string();
  }
  if (!strings) return kolmi::Unexpected(call.command() + ": argument \"" + std::string(key) + "\" must be a list of strings");
  for (const json& part : *value) parts.push_back(part.get<std::string>());
  return parts;
}

std::string working_directory() {
  GCharPtr here(g_get_current_dir());
  return here.get();
}

// The user's folders by name; application folders are under the identifier.
std::optional<std::string> base_directory(std::string_view name, const std::string& identifier) {
  struct Special {
    std::string_view name;
    GUserDirectory directory;
  };
  constexpr std::array<Special, 8> special = {{
      {"audio", G_USER_DIRECTORY_MUSIC},
      {"desktop", G_USER_DIRECTORY_DESKTOP},
      {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},
      {"picture", G_USER_DIRECTORY_PICTURES},
      {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES},
      {"video", G_USER_DIRECTORY_VIDEOS},
  }};
  for (const Special& s : special) {
    if (name == s.name) {
      const char* dir = g_get_user_special_dir(s.directory);
      return dir ? std::optional<std::string>(dir) : std::nullopt;
    }
  }
  const std::string data = g_get_user_data_dir(), config = g_get_user_config_dir(), cache = g_get_user_cache_dir();
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "cache") return cache;
  if (name == "config") return config;
  if (name == "data" || name == "local_data") return data;
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "font") return data + "/fonts";
  if (name == "app_config") return config + "/" + identifier;
  if (name == "app_data" || name == "app_local_data") return data + "/" + identifier;
  if (name == "app_cache") return cache + "/" + identifier;
  if (name == "app_log") return data + "/" + identifier + "/logs";
  return std::nullopt;
}

Reply resolve_directory(const Call& call, const CoreScope& scope) {
  auto directory = call.required_string("directory");
  if (!directory) return kolmi::Unexpected(directory.error());
  auto path = call.optional_string("path");
  if (!path) return kolmi::Unexpected(path.error());
  std::optional<std::string> base = base_directory(*directory, scope.app->settings.info.identifier);
  if (!base) return kolmi::Unexpected(call.command() + ": no \"" + *directory + "\" folder is known here");
  if (!*path || (*path)->empty()) return *base;
  if (paths::is_absolute(**path)) return kolmi::Unexpected(call.command() + ": argument \"path\" must be relative");
  return paths::join({*base, **path});
}

Reply resolve(const Call& call, const CoreScope&) {
  auto parts = string_list(call, "paths");
  if (!parts) return kolmi::Unexpected(parts.error());
  return paths::resolve(*parts, working_directory());
}

Reply join(const Call& call, const CoreScope&) {
  auto parts = string_list(call, "paths");
  if (!parts) return kolmi::Unexpected(parts.error());
  return paths::join(*parts);
}

template <std::string (*Operation)(std::string_view)>
Reply on_path(const Call& call, const CoreScope&) {
  auto path = call.required_string("path");
  if (!path) return kolmi::Unexpected(path.error());
  return Operation(*path);
}

std::string normalized(std::string_view path) { return paths::normalize(path); }
std::string directory_of(std::string_view path) { return paths::dirname(path); }
std::string extension_of(std::string_view path) { return paths::extname(path); }

Reply basename(const Call& call, const CoreScope&) {
  auto path = call.required_string("path");
  if (!path) return kolmi::Unexpected(path.error());
  auto ext = call.optional_string("ext");
  if (!ext) return kolmi::Unexpected(ext.error());
  return paths::basename(*path, ext->value_or(""));
}

Reply is_absolute(const Call& call, const CoreScope&) {
  auto path = call.required_string("path");
  if (!path) return kolmi::Unexpected(path.error());
  return paths::is_absolute(*path);
}

constexpr CoreCommand path_table[] = {
    {"plugin:path|resolve_directory", resolve_directory},
    {"plugin:path|resolve", resolve},
    {"plugin:path|normalize", on_path<normalized>},
    {"plugin:path|join", join},
    {"plugin:path|dirname", on_path<directory_of>},
    {"plugin:path|extname", on_path<extension_of>},
    {"plugin:path|basename", basename},
    {"plugin:path|is_absolute", is_absolute},
};

}  // namespace

std::span<const CoreCommand> path_commands() { return path_table; }

}  // namespace kolmi::webshell
