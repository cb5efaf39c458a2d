// The application context as built: configuration, package information, page and icon.
#include <gtest/gtest.h>

#include <string>

#include "config/app_context.h"
#include "kolmi/build_settings.h"

namespace kolmi::config {
namespace {

TEST(AppContext, DescribesTheShell) {
  auto built = build_app_context(embedded_assets());
  ASSERT_TRUE(built.has_value()) << built.error();
  const AppContext& context = *built;

  EXPECT_EQ(context.config.product_name, "Kolmi-inbox");
  EXPECT_EQ(context.config.identifier, kolmi::build::app_identifier);
  EXPECT_TRUE(context.config.identifier.ends_with(".desktop.inbox"));
  EXPECT_TRUE(context.config.global_page_api);
  EXPECT_EQ(context.config.bundle_icons.front(), "desktop-icons/32x32.png");

  EXPECT_EQ(context.package.name, "Kolmi-inbox");
  EXPECT_EQ(context.package.version, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(context.package.version.serialize(), "1.0.0");
  EXPECT_EQ(context.package.description, "Kolmi desktop standalone \u2014 inbox");
  // Counted in bytes: the text has 32 characters, and the dash takes three bytes in UTF-8, which
  // makes 34.
  EXPECT_EQ(context.package.description.size(), 34u);
  EXPECT_FALSE(context.app_icon.has_value());
}

TEST(AppContext, OneEmbeddedPlaceholderPage) {
  const EmbeddedAssets assets = embedded_assets();
  ASSERT_EQ(assets.paths(), (std::vector<std::string_view>{"/index.html"}));
  auto page = assets.find("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string text(page->begin(), page->end());
  EXPECT_EQ(text.size(), 472u);
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\n<!--"));
  EXPECT_NE(text.find("<body></body>"), std::string::npos);
  // Lookup takes the exact stored path. The leading slash and the letter case count, and "/" is
  // not turned into the index page.
  for (const char* other : {"index.html", "/index.htm", "/INDEX.html", "/", "/index.html/", ""}) {
    EXPECT_FALSE(assets.find(other).has_value()) << other;
  }
}

TEST(AppContext, DefaultWindowIconIsARoundedSquare) {
  auto icon = default_window_icon();
  // 32 by 32 pixels of four bytes each.
  ASSERT_EQ(icon.size(), 4096u);
  // Rows follow one another from the top, with alpha as the last byte of a pixel: (16, 0) reads
  // byte 16 * 4 + 3 = 67. Clear corners beside an opaque middle of the top edge show that only the
  // corners are cut.
  auto alpha = [&](int x, int y) { return icon[static_cast<std::size_t>(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 0), 255);
  EXPECT_EQ(alpha(16, 16), 255);
}

TEST(SemanticVersion, Grammar) {
  EXPECT_EQ(parse_semantic_version("1.0.0"), (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(parse_semantic_version("2.10.3-rc.1+build.7"), (SemanticVersion{2, 10, 3, "rc.1", "build.7"}));
  // Refused are missing or extra parts, leading zeros, empty pre-release or build parts, signs,
  // trailing spaces, and a number too large for 64 bits.
  for (const char* bad : {"", "1", "1.0", "1.0.0.13", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1..0", "1.0.0-a..b",
                          "-1.0.0", "1.0.0 ", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kolmi::config
