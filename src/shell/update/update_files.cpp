#include "shell/update/update_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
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
  int release() { return std::exchange(fd_, -1); }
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

DownloadFile::DownloadFile(std::filesystem::path path, int held_fd, dev_t device, ino_t inode)
    : path_(std::move(path)), held_fd_(held_fd), device_(device), inode_(inode) {}

DownloadFile::~DownloadFile() { close(held_fd_); }

bool DownloadFile::is(const struct stat& status) const { return status.st_dev == device_ && status.st_ino == inode_; }

kolmi::Expected<std::shared_ptr<const DownloadFile>, DownloadRefusal> begin_download_file(
    std::string_view name, std::shared_ptr<const DownloadFile> own) {
  auto refused = [](int error) { return kolmi::Unexpected(DownloadRefusal{false, error}); };
  const std::filesystem::path base = temporary_directory();
  if (!base.empty()) {
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error) return refused(error.value());
  }
  const std::filesystem::path folder = base / kUpdateFolderName;
  auto folder_handle = open_private_folder(folder);
  if (!folder_handle) return refused(folder_handle.error());

  // Held before anything is emptied; O_NONBLOCK so that a FIFO in its place cannot stall us.
  const std::string file_name(name);
  UniqueFd held(openat(folder_handle->get(), file_name.c_str(),
                       O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!held) return refused(errno);
  struct stat status;
  if (fstat(held.get(), &status) != 0) return refused(errno);
  if (!S_ISREG(status.st_mode)) return refused(EEXIST);

  std::shared_ptr<const DownloadFile> file;
  if (own && own->is(status)) {
    file = std::move(own);  // this instance's own file: a new descriptor would not get the hold
  } else {
    int locked;
    do {
      locked = flock(held.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      if (errno == EWOULDBLOCK) return kolmi::Unexpected(DownloadRefusal{true, 0});
      return refused(errno);
    }
    file = std::make_shared<const DownloadFile>(folder / file_name, held.release(), status.st_dev, status.st_ino);
  }

  UniqueFd writable(openat(folder_handle->get(), file_name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!writable) return refused(errno);
  if (fstat(writable.get(), &status) != 0) return refused(errno);
  if (!file->is(status)) return refused(ENOENT);  // swapped since it was opened
  if (ftruncate(writable.get(), 0) != 0) return refused(errno);
  return file;
}

kolmi::Expected<void, int> append_to_download(const DownloadFile& download, std::string_view bytes) {
  UniqueFd file(open(download.path().c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return kolmi::Unexpected(errno);
  struct stat status;
  if (fstat(file.get(), &status) != 0) return kolmi::Unexpected(errno);
  if (!download.is(status)) return kolmi::Unexpected(ENOENT);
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

std::optional<std::uint64_t> download_size(const DownloadFile& download) {
  struct stat status;
  if (lstat(download.path().c_str(), &status) != 0 || !download.is(status)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::string path_text(const std::filesystem::path& path) {
  GCharPtr valid(g_utf8_make_valid(path.c_str(), -1));
  return valid.get();
}

}  // namespace kolmi::shell
