// Which installer names the update commands accept, and what kind each one is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace kolmi::shell {

enum class InstallerKind { exe, msi, appimage, deb };

// The last path part of `filename`, reduced to ASCII letters, digits, "-", "." and "_",
// without leading or trailing dots. Error "bad installer name" when that leaves nothing
// or more than 128 bytes.
kolmi::Expected<std::string, std::string> clean_installer_name(std::string_view filename);

// The kind by the name's ending, ignoring ASCII case; nothing for any other ending.
std::optional<InstallerKind> installer_kind(std::string_view name);

}  // namespace kolmi::shell
