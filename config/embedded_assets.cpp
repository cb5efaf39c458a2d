#include "config/embedded_assets.h"

namespace kolmi::config {
namespace {

constexpr std::string_view index_page = R"html(
<!DOCTYPE html>
<!--
  Placeholder for the front-end location "../dist-stub".

  The desktop shell opens the platform's panel pages from the platform's web origin and
  never shows this page in a normal run. It exists only so that the embedded front-end files
  hold exactly one page, "/index.html", which the shell serves when a window is built
  on the application page instead of an outside address.
-->
<html>
<head><meta charset="utf-8"></head>
<body></body>
</html>
)html";

EmbeddedAssets::Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<EmbeddedAssets::Bytes> EmbeddedAssets::find(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string_view> EmbeddedAssets::paths() const {
  std::vector<std::string_view> list;
  for (const auto& [path, bytes] : files_) list.push_back(path);
  return list;
}

EmbeddedAssets embedded_assets() {
  // The literal opens with the line feed after its delimiter; the page starts after it.
  return EmbeddedAssets({{"/index.html", bytes_of(index_page.substr(1))}});
}

}  // namespace kolmi::config
