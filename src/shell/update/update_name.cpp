#include "shell/update/update_name.h"

#include <array>
#include <utility>

namespace kolmi::shell {
namespace {

constexpr std::size_t kMaxNameBytes = 128;

constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> kInstallerKinds{{
    {".exe", InstallerKind::exe},
    {".msi", InstallerKind::msi},
    {".appimage", InstallerKind::appimage},
    {".deb", InstallerKind::deb},
}};

bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

kolmi::Expected<std::string, std::string> clean_installer_name(std::string_view filename) {
  const auto slash = filename.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? filename : filename.substr(slash + 1);

  std::string name;
  for (char c : last) {
    if (kept(c)) name += c;
  }
  const auto first = name.find_first_not_of('.');
  if (first == std::string::npos) return kolmi::Unexpected(std::string("bad installer name"));
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  if (name.size() > kMaxNameBytes) return kolmi::Unexpected(std::string("bad installer name"));
  return name;
}

std::optional<InstallerKind> installer_kind(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = ascii_lower(c);
  for (const auto& [ending, kind] : kInstallerKinds) {
    if (lower.ends_with(ending)) return kind;
  }
  return std::nullopt;
}

}  // namespace kolmi::shell
