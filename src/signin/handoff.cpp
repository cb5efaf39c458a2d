#include "signin/handoff.h"

#include <variant>

#include "shared_signin/directory.h"
#include "shared_signin/handoff_url.h"
#include "shared_signin/marker.h"
#include "shared_signin/signin_api.h"
#include "signin/last_seen_sign_out.h"
#include "signin/signin_log.h"

namespace kolmi::signin {
namespace ss = shared_signin;

namespace {

struct FreshTokens {
  std::string token;
  std::string refresh_token;
};

// The refresh gives a new access token and the refresh token that replaces the stored one.
kolmi::Expected<FreshTokens, ss::NetFailure> refresh_tokens(const ss::SigninHttpClient& client,
                                                            const std::string& refresh_token) {
  auto response = client.post_json(ss::signin_api_url("/api/auth/refresh"), {{"refreshToken", refresh_token}});
  if (!response) return kolmi::Unexpected(response.error());
  auto reply = ss::read_json_reply(std::move(*response));
  if (!reply) return kolmi::Unexpected(reply.error());
  if (!reply->is_object()) return kolmi::Unexpected(ss::NetFailure::BadReply);
  auto token = reply->find("token");
  auto rotated = reply->find("refreshToken");
  if (token == reply->end() || !token->is_string() || rotated == reply->end() || !rotated->is_string()) {
    return kolmi::Unexpected(ss::NetFailure::BadReply);
  }
  return FreshTokens{token->get<std::string>(), rotated->get<std::string>()};
}

HandoffReason reason_for(ss::NetFailure failure) {
  return failure == ss::NetFailure::Refused ? HandoffReason::Refused : HandoffReason::Offline;
}

}  // namespace

std::string_view handoff_reason_text(HandoffReason reason) {
  switch (reason) {
    case HandoffReason::NoRecord: return "no-record";
    case HandoffReason::Refused: return "refused";
    case HandoffReason::Offline: return "offline";
    case HandoffReason::Busy: return "busy";
    case HandoffReason::NoVault: return "no-vault";
  }
  return "offline";
}

kolmi::Expected<std::string, HandoffReason> hand_off_shared_session(const ss::SharedSignin& handle,
                                                                    std::string_view start_address) {
  auto lock = ss::acquire_device_lock(handle.dir, handle.lock_timeout);
  if (!lock) return kolmi::Unexpected(HandoffReason::Busy);

  ss::LoadedRecord loaded = ss::load_shared_record(handle);
  if (std::holds_alternative<ss::StoreFailure>(loaded)) return kolmi::Unexpected(HandoffReason::NoVault);
  if (std::holds_alternative<ss::NoRecord>(loaded)) return kolmi::Unexpected(HandoffReason::NoRecord);
  const auto& stored = std::get<ss::SharedRecord>(loaded);

  auto fresh = refresh_tokens(handle.client, stored.refresh_token);
  if (!fresh) {
    if (fresh.error() == ss::NetFailure::Refused) ss::vault_forget(handle.vault);
    return kolmi::Unexpected(reason_for(fresh.error()));
  }
  auto rotated = ss::make_shared_record(stored.user_id, fresh->refresh_token);
  if (!rotated || !ss::vault_store(handle.vault, ss::shared_record_json(*rotated))) {
    return kolmi::Unexpected(HandoffReason::NoVault);
  }
  auto ticket = ss::mint_ticket(handle.client, fresh->token);
  if (!ticket) {
    // The rotated record stays unless the platform refused its session outright.
    if (ticket.error() == ss::NetFailure::Refused) ss::vault_forget(handle.vault);
    return kolmi::Unexpected(reason_for(ticket.error()));
  }
  return ss::session_handoff_url(*ticket, ss::sanitize_next_path(start_address));
}

url::Address startup_signin_handoff(const url::Address& start_address) {
  if (!ss::shared_signin_enabled()) {
    write_signin_log("start: off");
    return start_address;
  }
  // The handle, and with it every token, is gone before the line is written.
  kolmi::Expected<std::string, HandoffReason> handed_off = [&] {
    ss::SharedSignin handle = ss::make_shared_signin();
    // A sign-out made before this start is known already: the watcher reacts only to newer ones.
    last_seen_sign_out.exchange(ss::read_signed_out_at(handle.dir));
    return hand_off_shared_session(handle, start_address.text);
  }();
  if (!handed_off) {
    write_signin_log("start: own sign-in (" + std::string(handoff_reason_text(handed_off.error())) + ")");
    return start_address;
  }
  write_signin_log("start: shared session \xE2\x86\x92 ticket hand-off");
  return url::Address(std::move(*handed_off));
}

}  // namespace kolmi::signin
