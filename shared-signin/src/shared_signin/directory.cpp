#include "shared_signin/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/os_error.h"
#include "base/text.h"

namespace kolmi::shared_signin {
namespace {

std::string_view env_bytes(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

Expected<UniqueFd, std::string> open_dir(const SigninDir& dir) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (dir.in_shared_temp ? O_NOFOLLOW : 0);
  UniqueFd fd(::open(dir.path.c_str(), flags));
  if (!fd) return Unexpected(os_error_description(errno));
  return fd;
}

// A predictable name in a world-writable directory may have been made by someone else.
Expected<void, std::string> check_private(const SigninDir& dir, const UniqueFd& fd) {
  if (!dir.in_shared_temp) return {};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Unexpected(os_error_description(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
    return Unexpected(std::string("the shared sign-in directory is not a private directory of this user"));
  }
  return {};
}

}  // namespace

bool shared_signin_enabled() {
  const char* value = std::getenv("KOLMI_SHARED_SIGNIN");
  if (!value || !is_valid_utf8(value)) return true;
  return trim_white_space(value) != "0";
}

std::uint32_t home_hash(std::string_view bytes) {
  std::uint32_t hash = 0x84222325u;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x1b3u;
  }
  return hash;
}

SigninDir signin_dir() {
  if (auto own = env_bytes("KOLMI_SIGNIN_DIR"); !own.empty()) {
    return SigninDir{std::filesystem::path(std::string(own)), false, true};
  }
  std::filesystem::path base;
  bool in_shared_temp = false;
  if (auto runtime = env_bytes("XDG_RUNTIME_DIR"); !runtime.empty()) {
    base = std::string(runtime);
  } else {
    const char* tmpdir = std::getenv("TMPDIR");
    base = tmpdir ? tmpdir : "/tmp";
    in_shared_temp = true;
  }
  std::string_view home = env_bytes("HOME");
  if (!is_valid_utf8(home)) home = {};
  char name[32];
  std::snprintf(name, sizeof name, "kolmi-signin-%08x", static_cast<unsigned>(home_hash(home)));
  return SigninDir{base / name, in_shared_temp};
}

std::int64_t epoch_ms(const timespec& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

std::int64_t now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return epoch_ms(now);
}

Expected<UniqueFd, std::string> open_signin_dir(const SigninDir& dir) {
  std::error_code error;
  const bool created = std::filesystem::create_directories(dir.path, error);
  if (error) return Unexpected(error.message());
  auto fd = open_dir(dir);
  if (!fd) return Unexpected(fd.error());
  // Owner only where this user may change it. A directory named on purpose that was
  // there before may be shared with others and keeps its mode.
  if (created || !dir.named) ::fchmod(fd->get(), 0700);
  if (auto ok = check_private(dir, *fd); !ok) return Unexpected(ok.error());
  return fd;
}

Expected<UniqueFd, std::string> open_existing_signin_dir(const SigninDir& dir) {
  auto fd = open_dir(dir);
  if (!fd) return Unexpected(fd.error());
  if (auto ok = check_private(dir, *fd); !ok) return Unexpected(ok.error());
  return fd;
}

}  // namespace kolmi::shared_signin
