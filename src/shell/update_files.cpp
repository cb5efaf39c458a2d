#include "shell/update_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/glib_handle.h"

namespace kolmi::shell {
namespace {

constexpr const char* kUpdateFolderName = "kolmi-update";
constexpr mode_t kPrivateFolderMode = 0700;

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { if (fd_ >= 0) close(fd_); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::filesystem::path temporary_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

// Opens the update folder, creating it when missing, and makes sure that it is ours alone.
kolmi::Expected<UniqueFd, int> open_private_folder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return kolmi::Unexpected(errno);
  // Judged before it is opened: a folder of another user may not even be readable to us.
  struct stat named;
  if (lstat(folder.c_str(), &named) != 0) return kolmi::Unexpected(errno);
  if (S_ISLNK(named.st_mode)) return kolmi::Unexpected(ELOOP);
  if (!S_ISDIR(named.st_mode)) return kolmi::Unexpected(EEXIST);
  if (named.st_uid != geteuid()) return kolmi::Unexpected(EPERM);
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return kolmi::Unexpected(errno == ENOTDIR ? EEXIST : errno);
  // Checked again on the opened folder itself, so it cannot have been swapped since.
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return kolmi::Unexpected(errno);
  if (status.st_uid != geteuid()) return kolmi::Unexpected(EPERM);
  if ((status.st_mode & 07777) != kPrivateFolderMode && fchmod(fd.get(), kPrivateFolderMode) != 0) {
    return kolmi::Unexpected(errno);
  }
  return fd;
}

}  // namespace

std::filesystem::path update_folder() { return temporary_directory() / kUpdateFolderName; }

kolmi::Expected<std::filesystem::path, int> create_download_file(std::string_view name) {
  const std::filesystem::path base = temporary_directory();
  if (!base.empty()) {
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error) return kolmi::Unexpected(error.value());
  }
  const std::filesystem::path folder = base / kUpdateFolderName;
  auto folder_handle = open_private_folder(folder);
  if (!folder_handle) return kolmi::Unexpected(folder_handle.error());

  const std::string file_name(name);
  UniqueFd file(openat(folder_handle->get(), file_name.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return kolmi::Unexpected(errno);
  return folder / file_name;
}

kolmi::Expected<void, int> append_to_download(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd file(open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return kolmi::Unexpected(errno);
  while (!bytes.empty()) {
    const ssize_t written = write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return kolmi::Unexpected(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::string path_text(const std::filesystem::path& path) {
  GCharPtr valid(g_utf8_make_valid(path.c_str(), -1));
  return valid.get();
}

}  // namespace kolmi::shell
