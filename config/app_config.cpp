#include "config/app_config.h"

#include "kolmi/build_settings.h"

namespace kolmi::config {

AppConfig app_config() {
  return AppConfig{
      .product_name = "Kolmi-inbox",
      .version = "1.0.0",
      .identifier = std::string(kolmi::build::app_identifier),
      .global_page_api = true,
      .frontend_dist = "../dist-stub",
      .bundle_icons = {"desktop-icons/32x32.png", "desktop-icons/128x128.png", "desktop-icons/128x128@2x.png",
                       "desktop-icons/icon.png", "desktop-icons/icon.ico"},
      .asset_scheme = "app",
  };
}

}  // namespace kolmi::config
