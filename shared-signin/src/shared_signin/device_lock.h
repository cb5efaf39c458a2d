// The device lock: one file whose exclusive creation serialises every writer of the
// shared sign-in, across processes and across the threads of one process.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "base/expected.h"
#include "shared_signin/directory.h"

namespace kolmi::shared_signin {

using std::chrono::milliseconds;

inline constexpr milliseconds kLockRetryPause{40};
inline constexpr std::chrono::seconds kLockStaleAfter{20};
// A holder renews its file's time this often, so a long operation never looks abandoned.
inline constexpr milliseconds kLockRefreshPeriod{5000};

struct LockError {
  enum class Kind { Timeout, Io };
  Kind kind;
  std::string text;  // the operating system's description for Io; empty for Timeout
};

// The guard of a held lock. Movable, never copied; its destruction is the release, which
// removes the lock file only while it is still the file this guard created.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&&) noexcept;
  DeviceLock& operator=(DeviceLock&&) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return holder_ != nullptr; }
  // The locked directory, opened; -1 when this guard holds nothing.
  int directory() const;

 private:
  struct Holder;
  DeviceLock(std::filesystem::path path, std::unique_ptr<Holder> holder);
  friend Expected<DeviceLock, LockError> acquire_device_lock(const SigninDir&, milliseconds, milliseconds);

  std::filesystem::path path_;
  std::unique_ptr<Holder> holder_;
};

// Blocks until the lock is taken, an I/O failure ends the attempt, or `timeout` has
// passed (one attempt is always made). A zero `refresh_every` leaves the file's time as
// it was at creation, as a holder that does not renew it would.
Expected<DeviceLock, LockError> acquire_device_lock(const SigninDir& dir, milliseconds timeout,
                                                    milliseconds refresh_every = kLockRefreshPeriod);

// More than 20 s between the file's modification and now; a future time is never stale.
bool lock_is_stale(const timespec& modified, const timespec& now);

}  // namespace kolmi::shared_signin
