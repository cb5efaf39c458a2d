#include "config/app_context.h"

namespace kolmi::config {

kolmi::Expected<AppContext, std::string> build_app_context(EmbeddedAssets assets) {
  AppConfig config = app_config();
  std::optional<SemanticVersion> version = parse_semantic_version(std::string(config.version));
  if (!version) return kolmi::Unexpected("the built-in package version \"" + config.version + "\" does not parse");

  auto local_pages = LocalPages::embedded(config.asset_scheme + "://localhost/", {config.asset_scheme});
  if (!local_pages) return kolmi::Unexpected(local_pages.error());
  auto permissions = build_permission_authority(std::move(*local_pages));
  if (!permissions) return kolmi::Unexpected(permissions.error());

  PackageInfo package{
      .name = config.product_name,
      .version = std::move(*version),
      .authors = "Kolmi",
      .description = "Kolmi desktop standalone \u2014 inbox",
      .crate_name = "kolmi_inbox",
  };
  return AppContext{
      .config = std::move(config),
      .assets = std::move(assets),
      .default_window_icon = {default_window_icon(), window_icon_size, window_icon_size},
      .app_icon = std::nullopt,
      .package = std::move(package),
      .permissions = std::move(*permissions),
  };
}

}  // namespace kolmi::config
