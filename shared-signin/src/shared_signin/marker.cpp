#include "shared_signin/marker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <vector>

#include "base/os_error.h"
#include "base/text.h"

namespace kolmi::shared_signin {
namespace {

// 0, or the error that stopped the write.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

constexpr std::string_view kTemporaryPrefix = ".signed-out-at.";

// A name no other writer uses at the same moment: this process's id and a counter.
std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".signed-out-at.<pid>.<n>", the writers' temporary files.
bool is_temporary_marker_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  const auto dot = name.find('.');
  return dot != std::string_view::npos && all_digits(name.substr(0, dot)) && all_digits(name.substr(dot + 1));
}

// Under the device lock no other writer is at work, so every temporary file found was
// left by one that died. Process ids say nothing across PID namespaces and are not read.
void remove_left_temporaries(int dir) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* stream = ::fdopendir(listing);  // owns the descriptor from here on
  if (!stream) {
    ::close(listing);
    return;
  }
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(stream)) {
    if (is_temporary_marker_name(entry->d_name)) left.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  for (const auto& name : left) ::unlinkat(dir, name.c_str(), 0);
}

}  // namespace

std::int64_t parse_signed_out_at(std::string_view text) {
  if (!is_valid_utf8(text)) return 0;
  text = trim_white_space(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  // Parse the magnitude as unsigned so that the most negative value is reachable.
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (!negative) return magnitude <= kMaxPositive ? static_cast<std::int64_t>(magnitude) : 0;
  if (magnitude <= kMaxPositive) return -static_cast<std::int64_t>(magnitude);
  return magnitude == kMaxPositive + 1 ? INT64_MIN : 0;
}

std::string signed_out_at_text(std::int64_t value) { return std::to_string(value) + "\n"; }

std::optional<std::int64_t> next_signed_out_at(std::int64_t previous, std::int64_t now) {
  if (previous == INT64_MAX) return std::nullopt;
  return std::max(now, previous + 1);
}

Expected<void, std::string> write_signed_out_at(const DeviceLock& lock, std::int64_t value) {
  const int dir = lock.directory();
  if (dir < 0) return Unexpected(os_error_description(EBADF));
  remove_left_temporaries(dir);
  std::string name;
  UniqueFd file;
  // A name still taken (a directory planted there) is passed over.
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    name = temporary_name();
    file = UniqueFd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file && errno != EEXIST) return Unexpected(os_error_description(errno));
  }
  if (!file) return Unexpected(os_error_description(EEXIST));
  int error = write_all(file.get(), signed_out_at_text(value));
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  file = UniqueFd();
  // The rename replaces the name itself, never what a link there points to.
  if (error == 0 && ::renameat(dir, name.c_str(), dir, kMarkerFileName) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(dir, name.c_str(), 0);
    return Unexpected(os_error_description(error));
  }
  return {};
}

std::int64_t read_signed_out_at(const SigninDir& dir) {
  auto dir_fd = open_existing_signin_dir(dir);
  if (!dir_fd) return 0;
  // Non-blocking, so a FIFO put in the file's place cannot stall the reader.
  UniqueFd file(::openat(dir_fd->get(), kMarkerFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  std::string text(kMarkerMaxBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMarkerMaxBytes) return 0;
  text.resize(filled);
  return parse_signed_out_at(text);
}

}  // namespace kolmi::shared_signin
