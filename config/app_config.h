// The application's own settings; everything not listed keeps the framework's defaults
// (no window is opened by configuration, no content-security policy, no frozen
// prototypes, no GTK application id, no tray, no local-file asset protocol).
#pragma once

#include <string>
#include <vector>

namespace kolmi::config {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Injects the framework's global page API into every web view.
  bool global_page_api = false;
  // Where the front-end files came from when the program was made: a directory, not a URL.
  std::string frontend_dist;
  // Packaging icons, relative to the source directory; not read at run time.
  std::vector<std::string> bundle_icons;
  // The URI scheme the embedded files are served under, on host "localhost".
  std::string asset_scheme;
};

AppConfig app_config();

}  // namespace kolmi::config
