// The front-end files built into the program: a table from absolute path to bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolmi::config {

class EmbeddedAssets {
 public:
  using Bytes = std::span<const std::uint8_t>;

  explicit EmbeddedAssets(std::map<std::string, Bytes, std::less<>> files) : files_(std::move(files)) {}

  // Paths are compared exactly ("/index.html").
  std::optional<Bytes> find(std::string_view path) const;
  std::vector<std::string_view> paths() const;

 private:
  std::map<std::string, Bytes, std::less<>> files_;
};

// The one embedded page, "/index.html": an empty placeholder.
EmbeddedAssets embedded_assets();

}  // namespace kolmi::config
