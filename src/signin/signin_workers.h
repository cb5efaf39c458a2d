// The blocking halves of the sign-in commands: each builds its own handle, waits for the
// device lock, the secret store and the platform, then writes its one log line. They
// run on the task runtime's blocking pool, never on a worker or the main thread.
#pragma once

#include <string>

#include "base/expected.h"
#include "shared_signin/directory.h"
#include "shared_signin/sign_out.h"
#include "shared_signin/signin_failure.h"

namespace kolmi::signin {

// An access token the page just signed in with becomes the shared record: ticket,
// session, record stored. True on success; "bad-token" for a blank token.
kolmi::Expected<bool, shared_signin::SigninFailure> mint_shared_record(const shared_signin::SigninDir& dir,
                                                                       const std::string& access_token);

// The same from a ticket the page holds: "bad-ticket" for a blank one.
kolmi::Expected<bool, shared_signin::SigninFailure> adopt_shared_record(const shared_signin::SigninDir& dir,
                                                                        const std::string& ticket);

// Sign-out everywhere; true when a record was removed.
kolmi::Expected<bool, shared_signin::SignOutFailure> forget_shared_record(const shared_signin::SigninDir& dir);

}  // namespace kolmi::signin
