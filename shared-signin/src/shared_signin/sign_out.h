// Sign-out everywhere: the platform ends every session of the shared refresh token, the
// record leaves the secret store, and a greater sign-out marker tells the other apps.
#pragma once

#include "base/expected.h"
#include "shared_signin/shared_signin.h"
#include "shared_signin/signin_failure.h"

namespace kolmi::shared_signin {

struct SignOutFailure {
  SigninFailure failure;
  // The record was deleted and the platform told; only the marker could not be written.
  bool signed_out = false;

  bool operator==(const SignOutFailure&) const = default;
};

// Under the device lock: the logout request for a stored record (its answer is not read),
// the record deleted, the marker grown. True when a record was stored, or several items
// with the entry's attributes (no request then; all of them are deleted). Busy when the
// lock is not taken, or when no greater marker can be written (the record is gone then,
// so a retry only writes the marker); NoVault when the secret store cannot read or
// delete, and then no marker is written. Blocks for the lock wait, the secret store and the request.
Expected<bool, SignOutFailure> sign_out_everywhere(const SharedSignin& handle);

}  // namespace kolmi::shared_signin
