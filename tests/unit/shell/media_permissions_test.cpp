// Which permission requests the main web view allows, by the address it shows.
#include <gtest/gtest.h>

#include "shell/start/media_permissions.h"

namespace kolmi::shell {
namespace {

// Kind, scheme and host must all fit. The port, path, query and fragment do not matter, and the
// host is compared without regard to case.
TEST(MediaPermissions, OnlyCaptureAndLocationOnHttpsPagesOfTheHost) {
  const std::optional<std::string> host = std::string("app.kolmi.example");
  struct Case {
    PermissionKind kind;
    std::optional<std::string_view> page;
    bool allowed;
  };
  // In "app.kolmi.example.evil.test" the expected host is only the beginning of another one, so
  // comparing prefixes would wrongly allow it. A missing address, one that does not parse and one
  // without a host are all refused.
  const Case cases[] = {
      {PermissionKind::UserMedia, "https://app.kolmi.example/app/inbox", true},
      {PermissionKind::Geolocation, "https://app.kolmi.example:8443/x?y#z", true},
      {PermissionKind::Geolocation, "https://APP.kolmi.example/", true},
      {PermissionKind::Other, "https://app.kolmi.example/app/inbox", false},
      {PermissionKind::UserMedia, "http://app.kolmi.example/app/inbox", false},
      {PermissionKind::UserMedia, "https://other.kolmi.example/", false},
      {PermissionKind::UserMedia, "https://app.kolmi.example.evil.test/", false},
      {PermissionKind::Geolocation, std::nullopt, false},
      {PermissionKind::Geolocation, "not an address", false},
      {PermissionKind::Geolocation, "about:blank", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(permission_allowed(c.kind, c.page, host), c.allowed) << c.page.value_or("(none)");
  }
  // Without a configured host nothing is allowed, not even the page that would match it above.
  EXPECT_FALSE(permission_allowed(PermissionKind::UserMedia, "https://app.kolmi.example/", std::nullopt));
}

}  // namespace
}  // namespace kolmi::shell
