// The fixed description the shell is built from: configuration, package information,
// embedded front-end files, the default window icon and the permission authority.
// Built once, then only read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/expected.h"
#include "config/admission.h"
#include "config/app_config.h"
#include "config/embedded_assets.h"
#include "config/package_info.h"
#include "config/window_icon.h"

namespace kolmi::config {

struct IconData {
  std::span<const std::uint8_t> rgba;  // borrowed from static data
  int width = 0;
  int height = 0;
};

struct AppContext {
  AppConfig config;
  EmbeddedAssets assets;
  IconData default_window_icon;
  std::optional<IconData> app_icon;
  PackageInfo package;
  PermissionAuthority permissions;
};

// Fails only if a built-in constant does not parse, which would be a build mistake.
kolmi::Expected<AppContext, std::string> build_app_context(EmbeddedAssets assets);

}  // namespace kolmi::config
