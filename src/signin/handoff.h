// The start-up hand-off: a shared sign-in stored by another app of the platform opens
// the panel signed in, through fresh tokens and a one-time ticket.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "shared_signin/shared_signin.h"
#include "url/address.h"

namespace kolmi::signin {

// Why the hand-off did not happen; logged only, never shown to the page.
enum class HandoffReason { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view handoff_reason_text(HandoffReason reason);

// Under the device lock: the stored record's refresh, the rotated record stored, a ticket
// for the new access token, and from it the session hand-off address with the start
// address's path and query. A refusal deletes the record. Blocks for the lock and both
// requests.
kolmi::Expected<std::string, HandoffReason> hand_off_shared_session(const shared_signin::SharedSignin& handle,
                                                                    std::string_view start_address);

// The whole hand-off for the set-up hook: while the shared sign-in is on, records the
// current sign-out marker as known and runs the steps above; writes one log line, and
// gives the address the main window opens: the hand-off address, or a copy of the start
// address. Never fails.
url::Address startup_signin_handoff(const url::Address& start_address);

}  // namespace kolmi::signin
