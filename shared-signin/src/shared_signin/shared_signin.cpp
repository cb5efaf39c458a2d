/*
 * Plain builders: the overload without an argument goes through the other, so both set up vault
 * identifiers, time-out and client alike.
 */
#include "shared_signin/shared_signin.h"

namespace kolmi::shared_signin {

SharedSignin make_shared_signin(SigninDir dir) {
  return SharedSignin{VaultIds(), std::move(dir), kSigninLockTimeout, signin_http_client()};
}

SharedSignin make_shared_signin() { return make_shared_signin(signin_dir()); }

LoadedRecord load_shared_record(const SharedSignin& handle) { return load_shared_record(handle.vault); }

}  // namespace kolmi::shared_signin
