// What the package says about itself; the application queries answer from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolmi::config {

// A semantic version: MAJOR.MINOR.PATCH, an optional "-" pre-release, an optional "+" build.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  bool operator==(const SemanticVersion&) const = default;
  std::string serialize() const;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view crate_name;
};

}  // namespace kolmi::config
