// The handle one sign-in operation builds for itself and drops at its end.
#pragma once

#include <chrono>

#include "shared_signin/device_lock.h"
#include "shared_signin/directory.h"
#include "shared_signin/http_client.h"
#include "shared_signin/vault.h"

namespace kolmi::shared_signin {

inline constexpr milliseconds kSigninLockTimeout{3000};

struct SharedSignin {
  VaultIds vault;
  SigninDir dir;
  milliseconds lock_timeout;
  SigninHttpClient client;
};

// The platform's entry, `dir`, the 3 s lock time-out and a new HTTP client.
SharedSignin make_shared_signin(SigninDir dir);
// The same with the directory computed now.
SharedSignin make_shared_signin();

LoadedRecord load_shared_record(const SharedSignin& handle);

}  // namespace kolmi::shared_signin
