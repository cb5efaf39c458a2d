#include "signin/signin_workers.h"

#include "base/text.h"
#include "shared_signin/shared_signin.h"
#include "shared_signin/signin_api.h"
#include "signin/signin_log.h"

namespace kolmi::signin {
namespace ss = shared_signin;

namespace {

using StoreResult = kolmi::Expected<bool, ss::SigninFailure>;

// The session the platform gave, stored as the shared record.
StoreResult store_session(const ss::SharedSignin& handle, const ss::ClientSession& session) {
  auto record = ss::make_shared_record(session.user_id, session.refresh_token);
  if (!record || !ss::vault_store(handle.vault, ss::shared_record_json(*record))) {
    return kolmi::Unexpected(ss::SigninFailure::no_vault());
  }
  return true;
}

void log_outcome(std::string_view step, const StoreResult& result) {
  write_signin_log(std::string(step) + (result ? std::string("shared record written") : result.error().text()));
}

}  // namespace

StoreResult mint_shared_record(const ss::SigninDir& dir, const std::string& access_token) {
  StoreResult result = [&]() -> StoreResult {
    const ss::SharedSignin handle = ss::make_shared_signin(dir);
    if (kolmi::trim_white_space(access_token).empty()) return kolmi::Unexpected(ss::SigninFailure::with_text("bad-token"));
    auto lock = ss::acquire_device_lock(handle.dir, handle.lock_timeout);
    if (!lock) return kolmi::Unexpected(ss::SigninFailure::busy());
    // The token goes out exactly as the page sent it; the trim above only tests it.
    auto ticket = ss::mint_ticket(handle.client, access_token);
    if (!ticket) return kolmi::Unexpected(ss::signin_failure(ticket.error()));
    auto session = ss::exchange_ticket(handle.client, *ticket);
    if (!session) return kolmi::Unexpected(ss::signin_failure(session.error()));
    return store_session(handle, *session);
  }();
  log_outcome("mint: ", result);
  return result;
}

StoreResult adopt_shared_record(const ss::SigninDir& dir, const std::string& ticket) {
  StoreResult result = [&]() -> StoreResult {
    const ss::SharedSignin handle = ss::make_shared_signin(dir);
    if (kolmi::trim_white_space(ticket).empty()) return kolmi::Unexpected(ss::SigninFailure::with_text("bad-ticket"));
    auto lock = ss::acquire_device_lock(handle.dir, handle.lock_timeout);
    if (!lock) return kolmi::Unexpected(ss::SigninFailure::busy());
    auto session = ss::exchange_ticket(handle.client, ticket);
    if (!session) return kolmi::Unexpected(ss::signin_failure(session.error()));
    return store_session(handle, *session);
  }();
  log_outcome("adopt: ", result);
  return result;
}

kolmi::Expected<bool, ss::SignOutFailure> forget_shared_record(const ss::SigninDir& dir) {
  auto result = ss::sign_out_everywhere(ss::make_shared_signin(dir));
  if (!result) {
    write_signin_log("forget: " + result.error().failure.text());
  } else {
    write_signin_log(*result ? "forget: record removed" : "forget: no record");
  }
  return result;
}

}  // namespace kolmi::signin
