#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include "base/os_error.h"

namespace kolmi::shared_signin {

namespace {

// Every removal of the lock file by name happens while holding a short flock on the
// directory's own descriptor, between a check of what carries the name and the unlink:
// a taker that judged an old file stale can then never remove a file created since.
// Creation stays the plain exclusive open, and no further file appears.
class DirectoryFlock {
 public:
  explicit DirectoryFlock(int dir) : dir_(dir) {
    // The section is two system calls long; the bound only matters when a peer was
    // stopped inside it.
    const auto give_up = std::chrono::steady_clock::now() + kBreakWaitLimit;
    for (;;) {
      if (::flock(dir_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        // No flock on this file system: the plain protocol is all there is.
        state_ = State::Unsupported;
        return;
      }
      if (std::chrono::steady_clock::now() >= give_up) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  DirectoryFlock(const DirectoryFlock&) = delete;
  DirectoryFlock& operator=(const DirectoryFlock&) = delete;
  ~DirectoryFlock() {
    if (state_ == State::Held) ::flock(dir_, LOCK_UN);
  }

  // Held, or not available at all; false when a peer kept it past the bound.
  bool may_remove() const { return state_ != State::Busy; }

 private:
  static constexpr milliseconds kBreakWaitLimit{1000};
  enum class State { Busy, Held, Unsupported };
  int dir_;
  State state_ = State::Busy;
};

// Unlinks the lock file when what carries its name now passes `still_ours`; true when
// it was removed.
template <class Check>
bool remove_lock_file_if(int dir, Check still_ours) {
  DirectoryFlock guard(dir);
  if (!guard.may_remove()) return false;
  struct stat now {};
  if (::fstatat(dir, kLockFileName, &now, AT_SYMLINK_NOFOLLOW) != 0 || !still_ours(now)) return false;
  return ::unlinkat(dir, kLockFileName, 0) == 0;
}

}  // namespace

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
    // Its own file stays open until here, so its inode cannot have been reused.
    remove_lock_file_if(dir.get(), [this](const struct stat& now) { return now.st_dev == device && now.st_ino == inode; });
  }
};

DeviceLock::DeviceLock(std::filesystem::path path, std::unique_ptr<Holder> holder)
    : path_(std::move(path)), holder_(std::move(holder)) {}
DeviceLock::DeviceLock(DeviceLock&&) noexcept = default;
DeviceLock& DeviceLock::operator=(DeviceLock&&) noexcept = default;
DeviceLock::~DeviceLock() = default;
int DeviceLock::directory() const { return holder_ ? holder_->dir.get() : -1; }

namespace {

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

bool is_stale_now(const struct stat& info) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return lock_is_stale(info.st_mtim, now);
}

// Removes the lock file only when the file judged stale still carries the name and is
// still stale (a file created since may have its inode number, never its old time).
bool break_stale_file(int dir) {
  struct stat judged {};
  if (::fstatat(dir, kLockFileName, &judged, AT_SYMLINK_NOFOLLOW) != 0 || !is_stale_now(judged)) return false;
  return remove_lock_file_if(dir, [&](const struct stat& now) {
    return now.st_dev == judged.st_dev && now.st_ino == judged.st_ino && is_stale_now(now);
  });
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
        // Without its inode the file cannot be told from one created since, so it is
        // left to go stale like a crashed holder's.
        const int error = errno;
        return Unexpected(LockError{LockError::Kind::Io, os_error_description(error)});
      }
      auto holder = std::make_unique<DeviceLock::Holder>();
      holder->device = info.st_dev;
      holder->inode = info.st_ino;
      holder->refresher = start_refresher(file.get(), refresh_every);
      holder->file = std::move(file);
      holder->dir = std::move(*dir_fd);
      return DeviceLock(dir.path / kLockFileName, std::move(holder));
    }
    if (errno != EEXIST) return Unexpected(LockError{LockError::Kind::Io, os_error_description(errno)});
    const bool timed_out = std::chrono::steady_clock::now() - start >= timeout;
    // A removed stale file is retried at once. One that cannot be removed waits like a
    // live holder, and stale files that keep coming back meet the time-out from the
    // second removal on, so the loop stays bounded.
    if (break_stale_file(dir_fd->get())) {
      if (removals++ == 0 || !timed_out) continue;
    }
    if (timed_out) return Unexpected(LockError{LockError::Kind::Timeout, {}});
    std::this_thread::sleep_for(kLockRetryPause);
  }
}

}  // namespace kolmi::shared_signin
