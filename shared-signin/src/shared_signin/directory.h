// Where the platform's desktop apps of one user share their sign-in files, and the
// switch that turns the shared sign-in off.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/expected.h"
#include "shared_signin/unique_fd.h"

namespace kolmi::shared_signin {

inline constexpr const char* kLockFileName = "device.lock";
inline constexpr const char* kMarkerFileName = "signed-out-at";

struct SigninDir {
  std::filesystem::path path;
  // The directory fell back to the shared temporary directory under a predictable
  // name: then only a private directory of this user is used.
  bool in_shared_temp = false;
  // Named by KOLMI_SIGNIN_DIR: a directory that exists already may be shared on purpose,
  // so its mode is left as it is.
  bool named = false;

  bool operator==(const SigninDir&) const = default;
};

// False only when KOLMI_SHARED_SIGNIN, trimmed, is exactly "0". Read afresh each call.
bool shared_signin_enabled();

// The directory every app of the platform computes from the environment; touches no file.
SigninDir signin_dir();

// Low 32 bits of FNV-1a over the bytes, the directory name's hash.
std::uint32_t home_hash(std::string_view bytes);

// Wall clock in milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_ms();
std::int64_t epoch_ms(const timespec& time);

// Creates the directory and its parents (0777 less the umask), makes it owner-only when
// it can (unless it is a named directory that existed already), and opens it. A directory in the shared temporary directory must then be a
// real directory of this user with mode 0700. The error is the operating system's text.
Expected<UniqueFd, std::string> open_signin_dir(const SigninDir& dir);

// Opens an existing directory for reading its files, with the same ownership rule in the
// shared temporary directory; never creates or changes anything.
Expected<UniqueFd, std::string> open_existing_signin_dir(const SigninDir& dir);

}  // namespace kolmi::shared_signin
