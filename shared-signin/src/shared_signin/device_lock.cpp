#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

namespace kolmi::shared_signin {

struct DeviceLock::Holder {
  UniqueFd dir;
  UniqueFd file;
  dev_t device = 0;
  ino_t inode = 0;
  std::jthread refresher;

  ~Holder() {
    if (refresher.joinable()) {
      refresher.request_stop();
      refresher.join();
    }
    // A holder whose lock was broken as stale must not remove the next holder's file.
    struct stat now {};
    if (::fstatat(dir.get(), kLockFileName, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device &&
        now.st_ino == inode) {
      ::unlinkat(dir.get(), kLockFileName, 0);
    }
  }
};

DeviceLock::DeviceLock(std::filesystem::path path, std::unique_ptr<Holder> holder)
    : path_(std::move(path)), holder_(std::move(holder)) {}
DeviceLock::DeviceLock(DeviceLock&&) noexcept = default;
DeviceLock& DeviceLock::operator=(DeviceLock&&) noexcept = default;
DeviceLock::~DeviceLock() = default;

namespace {

std::string os_error_text(int error) { return std::generic_category().message(error); }

void write_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  // The content is informational only; a short or failed write still holds the lock.
  [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
}

// Touches the file through its own descriptor, so a file that replaced it is never touched.
std::jthread start_refresher(int fd, milliseconds period) {
  if (period <= milliseconds::zero()) return {};
  try {
    return std::jthread([fd, period](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      while (!wake.wait_for(lock, stop, period, [] { return false; }) && !stop.stop_requested()) {
        ::futimens(fd, nullptr);
      }
    });
  } catch (const std::system_error&) {
    return {};  // no thread to spare: the lock still works for operations under 20 s
  }
}

bool stale_file(int dir) {
  struct stat info {};
  if (::fstatat(dir, kLockFileName, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return lock_is_stale(info.st_mtim, now);
}

}  // namespace

bool lock_is_stale(const timespec& modified, const timespec& now) {
  constexpr __int128 kNanosPerSecond = 1'000'000'000;
  const __int128 age = (static_cast<__int128>(now.tv_sec) - modified.tv_sec) * kNanosPerSecond +
                       (now.tv_nsec - modified.tv_nsec);
  return age > static_cast<__int128>(kLockStaleAfter.count()) * kNanosPerSecond;
}

Expected<DeviceLock, LockError> acquire_device_lock(const SigninDir& dir, milliseconds timeout,
                                                    milliseconds refresh_every) {
  auto dir_fd = open_signin_dir(dir);
  if (!dir_fd) return Unexpected(LockError{LockError::Kind::Io, dir_fd.error()});
  const auto start = std::chrono::steady_clock::now();
  int removals = 0;
  for (;;) {
    UniqueFd file(::openat(dir_fd->get(), kLockFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file) {
      write_pid(file.get());
      struct stat info {};
      if (::fstat(file.get(), &info) != 0) {
        const int error = errno;
        ::unlinkat(dir_fd->get(), kLockFileName, 0);
        return Unexpected(LockError{LockError::Kind::Io, os_error_text(error)});
      }
      auto holder = std::make_unique<DeviceLock::Holder>();
      holder->device = info.st_dev;
      holder->inode = info.st_ino;
      holder->refresher = start_refresher(file.get(), refresh_every);
      holder->file = std::move(file);
      holder->dir = std::move(*dir_fd);
      return DeviceLock(dir.path / kLockFileName, std::move(holder));
    }
    if (errno != EEXIST) return Unexpected(LockError{LockError::Kind::Io, os_error_text(errno)});
    const bool timed_out = std::chrono::steady_clock::now() - start >= timeout;
    // A removed stale file is retried at once. One that cannot be removed waits like a
    // live holder, and stale files that keep coming back meet the time-out from the
    // second removal on, so the loop stays bounded.
    if (stale_file(dir_fd->get()) && ::unlinkat(dir_fd->get(), kLockFileName, 0) == 0) {
      if (removals++ == 0 || !timed_out) continue;
    }
    if (timed_out) return Unexpected(LockError{LockError::Kind::Timeout, {}});
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

}  // namespace kolmi::shared_signin
