// The embedded-asset handler: one page on host "localhost", everything else not found.
#include <gtest/gtest.h>

#include <string>

#include "webshell/uri_scheme.h"

namespace kolmi::webshell {
namespace {

const std::string page = "<!DOCTYPE html><html><body></body></html>";

// The lookup knows a single exact path. Its span points into the constant page above, so the
// handler may be kept and used for as long as the process runs.
AssetSchemeHandler handler() {
  return AssetSchemeHandler([](std::string_view path) -> std::optional<std::span<const std::uint8_t>> {
    if (path != "/index.html") return std::nullopt;
    return std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  });
}

// Copies by the stored length, so the body needs no terminating null.
std::string body_of(const SchemeResponse& response) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(response.body.get(), &size));
  return std::string(data, size);
}

TEST(AssetScheme, ServesThePageAndNothingElse) {
  const AssetSchemeHandler assets = handler();
  // Query and fragment are not part of the path that is looked up.
  for (const char* uri : {"app://localhost/index.html", "app://localhost/index.html?x=1#y"}) {
    SchemeResponse found = assets.respond(uri);
    EXPECT_EQ(found.status, 200u) << uri;
    EXPECT_EQ(found.content_type, "text/html") << uri;
    EXPECT_EQ(body_of(found), page) << uri;
  }
  // URIs are matched as written, with no clean-up first: %69 is not decoded to i, dot segments and
  // doubled slashes are not resolved, and letter case counts, in the host too. A port or a user
  // name also leads to 404, as does text that is no URI.
  for (const char* uri : {"app://localhost/", "app://localhost/index.htm", "app://localhost/Index.html",
                          "app://localhost/index.html/", "app://localhost//index.html", "app://other/index.html",
                          "app://localhost/%69ndex.html", "app://localhost/../index.html", "app:index.html",
                          "app://localhost/./index.html", "app://localhost:80/index.html",
                          "app://user@localhost/index.html", "app://LOCALHOST/index.html", "app://localhost",
                          "not a uri at all"}) {
    SchemeResponse missing = assets.respond(uri);
    EXPECT_EQ(missing.status, 404u) << uri;
    EXPECT_EQ(body_of(missing), "not found") << uri;
  }
}

}  // namespace
}  // namespace kolmi::webshell
