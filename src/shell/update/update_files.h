// The update folder and the download file in it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace kolmi::shell {

// A download file that this instance holds. Every instance starts further instances
// with the same update folder, so the file under a name belongs to the one that holds
// it: an exclusive flock on a read-only descriptor, let go when this goes (or the
// process ends, however it ends). Read-only, so that the file can still be executed.
class DownloadFile {
 public:
  DownloadFile(std::filesystem::path path, int held_fd, dev_t device, ino_t inode);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Whether `status` is of the file held here, not of another one under its name.
  bool is(const struct stat& status) const;

 private:
  std::filesystem::path path_;
  int held_fd_;
  dev_t device_;
  ino_t inode_;
};

// Why a download file could not be begun: another instance holds the name, or errno.
struct DownloadRefusal {
  bool held_by_another_instance = false;
  int os_error = 0;
};

// Creates `name` in the update folder, or finds it there, holds it and empties it.
// `own` is the file this instance holds now, if any: beginning it again empties it and
// keeps holding it. A name that another instance holds is neither emptied nor taken.
// The folder is private to this user: a symbolic link in its place, or a folder of
// another user, is refused (ELOOP, EPERM) so nobody else can swap the installer.
kolmi::Expected<std::shared_ptr<const DownloadFile>, DownloadRefusal> begin_download_file(
    std::string_view name, std::shared_ptr<const DownloadFile> own);

// Appends `bytes` to the held file under its name. When the name no longer leads to it
// (removed, replaced) nothing is written: ENOENT. Errors are errno values; bytes written
// before a failing write stay in the file.
kolmi::Expected<void, int> append_to_download(const DownloadFile& file, std::string_view bytes);

// The size of the file under the download's name; none unless that is the held file.
std::optional<std::uint64_t> download_size(const DownloadFile& file);

// A path as the page gets it: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace kolmi::shell
