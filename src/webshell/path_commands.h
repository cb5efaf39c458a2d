// Path arithmetic for pages, on POSIX paths: nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmi::webshell::paths {

std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
// Absolute, from the working directory, like a shell's `cd` through each part in turn.
std::string resolve(const std::vector<std::string>& parts, std::string_view working_directory);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view suffix = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace kolmi::webshell::paths
