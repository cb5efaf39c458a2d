// Admission of page commands: the one check every page command passes before any handler.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "config/permission_catalogue.h"
#include "config/resolved_permissions.h"
#include "url/url.h"

namespace kolmi::config {

// What makes a page the application's own.
struct LocalPages {
  // Where the embedded assets are served, e.g. `app://localhost/`.
  url::Url asset_address;
  // The front-end's base address; the asset address when the front-end is embedded files.
  url::Url frontend_address;
  // URI schemes the application serves to its web views itself.
  std::vector<std::string> served_schemes;

  // Embedded front-end: the front-end address is the asset address.
  static Expected<LocalPages, std::string> embedded(std::string_view asset_address,
                                                    std::vector<std::string> served_schemes);
};

bool is_local_page(const LocalPages& local, const url::Url& page);

// The grants that admit a call, in table order. Empty only for an own command that needs no
// grant (`own_commands_need_grant` false, local page).
using AdmittingGrants = std::vector<const ResolvedCommand*>;

// Pure and cheap: one or two map lookups, then the label and context tests of each grant.
// Returns nothing when the call is refused. The grants point into `table`.
std::optional<AdmittingGrants> admit_page_command(const ResolvedPermissions& table,
                                                  const LocalPages& local, std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const url::Url& page);

// The same, for the page's address as the web view reports it. The address is parsed only
// for a command the table holds; one that does not parse is refused.
std::optional<AdmittingGrants> admit_page_command(const ResolvedPermissions& table,
                                                  const LocalPages& local, std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  std::string_view page_address);

// What admission learns of one web view's page, kept between its calls: the address parsed
// again only when its text changes, and each remote pattern's verdict on it tested once.
// Keep one per web view; hand it the web view's current address with every call.
class PageAddress {
 public:
  // False when the address does not parse.
  bool update(std::string_view address);
  // Valid after `update` returned true.
  const url::Url& url() const { return *parsed_; }
  bool matches(const std::shared_ptr<const url::Pattern>& pattern);

 private:
  bool known_ = false;
  std::string text_;
  std::optional<url::Url> parsed_;
  // Holding the patterns keeps a verdict from outliving the pattern it was made for.
  std::vector<std::pair<std::shared_ptr<const url::Pattern>, bool>> verdicts_;
};

// The same, with the web view's kept `PageAddress` (updated here with `page_address`).
std::optional<AdmittingGrants> admit_page_command(const ResolvedPermissions& table,
                                                  const LocalPages& local, std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  std::string_view page_address, PageAddress& kept);

// All the framework needs for admission, complete and unchanging once built.
struct PermissionAuthority {
  PermissionCatalogue catalogue;
  ResolvedPermissions resolved;
  LocalPages local_pages;

  std::optional<AdmittingGrants> admit(std::string_view command, std::string_view window_label,
                                       std::string_view webview_label,
                                       std::string_view page_address) const {
    return admit_page_command(resolved, local_pages, command, window_label, webview_label,
                              page_address);
  }
  // The form for the command channel: `kept` is the calling web view's own.
  std::optional<AdmittingGrants> admit(std::string_view command, std::string_view window_label,
                                       std::string_view webview_label,
                                       std::string_view page_address, PageAddress& kept) const {
    return admit_page_command(resolved, local_pages, command, window_label, webview_label,
                              page_address, kept);
  }
};

// Builds the catalogue, then resolves this application's capability against it. Fails only
// when built-in data is broken; the caller then ends the process.
Expected<PermissionAuthority, std::string> build_permission_authority(LocalPages local_pages);

}  // namespace kolmi::config
