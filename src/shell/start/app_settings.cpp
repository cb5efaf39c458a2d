/*
 * Turns the application context into the settings the framework layer takes. The context moves
 * into one shared, read-only object; the asset lookup and each page admission hold a reference to
 * it, so it lives as long as the last of them.
 */
#include "shell/start/app_settings.h"

#include <memory>

namespace kolmi::shell {
namespace {

// Admission by the permission tables, with what it learnt of this web view's page kept.
class PageAdmission final : public webshell::PageAdmission {
 public:
  explicit PageAdmission(std::shared_ptr<const config::AppContext> context) : context_(std::move(context)) {}
  bool admit(std::string_view command, std::string_view window_label, std::string_view webview_label,
             std::string_view page_address) override {
    return context_->permissions.admit(command, window_label, webview_label, page_address, page_).has_value();
  }

 private:
  std::shared_ptr<const config::AppContext> context_;
  config::PageAddress page_;
};

}  // namespace

webshell::AppSettings app_settings(config::AppContext context) {
  auto held = std::make_shared<const config::AppContext>(std::move(context));
  webshell::AppSettings settings;
  settings.info = {held->package.name, held->package.version.serialize(), held->config.identifier};
  settings.asset_scheme = held->config.asset_scheme;
  // The pixel pointer refers into the held context, which the closures stored below keep alive.
  settings.default_window_icon =
      webshell::IconImage{held->default_window_icon.rgba.data(), held->default_window_icon.width,
                          held->default_window_icon.height};
  settings.assets = [held](std::string_view path) { return held->assets.find(path); };
  settings.global_page_api = held->config.global_page_api;
  // Each call makes a new admission, so what one learns of its page does not reach another.
  settings.admission = [held]() -> std::unique_ptr<webshell::PageAdmission> {
    return std::make_unique<PageAdmission>(held);
  };
  return settings;
}

}  // namespace kolmi::shell
