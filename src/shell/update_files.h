// The update folder and the download file in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace kolmi::shell {

// TMPDIR as it is set, else "/tmp", joined with "kolmi-update".
std::filesystem::path update_folder();

// Creates `name` empty in the update folder, or empties it, and gives its path.
// The folder is private to this user: a symbolic link in its place, or a folder of
// another user, is refused (ELOOP, EPERM) so nobody else can swap the installer.
// Errors are errno values.
kolmi::Expected<std::filesystem::path, int> create_download_file(std::string_view name);

// Appends `bytes` to the download file, which must exist. Errors are errno values;
// bytes written before a failing write stay in the file.
kolmi::Expected<void, int> append_to_download(const std::filesystem::path& path, std::string_view bytes);

// A path as the page gets it: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace kolmi::shell
