/*
 * Builds the platform's API addresses and runs its two sign-in requests. Both follow one path:
 * post JSON, pass a transport error up unchanged, let read_json_reply judge status and body, then
 * check the members they need. The ticket that mint_ticket returns is what exchange_ticket takes
 * as input.
 */
#include "shared_signin/signin_api.h"

#include "kolmi/build_settings.h"

namespace kolmi::shared_signin {
namespace {

constexpr std::size_t kMinTicketBytes = 16;

// Null stands for a non-object, a missing key and a value of another type alike. The pointer looks
// into the object's own string, so it must not outlive the object.
const std::string* string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

std::string signin_api_url(std::string_view path) { return std::string(build::web_origin) + std::string(path); }

Expected<nlohmann::json, NetFailure> read_json_reply(HttpResponse response) {
  const long status = response.status();
  if (status == 401 || status == 403) return Unexpected(NetFailure::Refused);
  if (status < 200 || status > 299) return Unexpected(NetFailure::Unavailable);
  auto body = response.read_body();
  // The parser would take a NUL byte for the end of the text and ignore what follows.
  if (!body || body->find('\0') != std::string::npos) return Unexpected(NetFailure::BadReply);
  // With exceptions turned off, bad JSON comes back as a discarded value. Valid JSON of another
  // type, such as a bare number, passes here, so callers still check for an object.
  auto value = nlohmann::json::parse(*body, nullptr, false);
  if (value.is_discarded()) return Unexpected(NetFailure::BadReply);
  return value;
}

Expected<std::string, NetFailure> mint_ticket(const SigninHttpClient& client, std::string_view access_token) {
  auto response = client.post_json(signin_api_url("/api/sso/ticket"), {{"panel", "rilo-desktop"}},
                                   {{"Authorization", "Bearer " + std::string(access_token)}});
  if (!response) return Unexpected(response.error());
  auto reply = read_json_reply(std::move(*response));
  if (!reply) return Unexpected(reply.error());
  const std::string* ticket = string_member(*reply, "ticket");
  // A 15-byte ticket is a bad reply, a 16-byte one passes.
  if (!ticket || ticket->size() < kMinTicketBytes) return Unexpected(NetFailure::BadReply);
  return *ticket;
}

Expected<ClientSession, NetFailure> exchange_ticket(const SigninHttpClient& client, std::string_view ticket) {
  auto response = client.post_json(signin_api_url("/api/sso/client-session"), {{"ticket", std::string(ticket)}});
  if (!response) return Unexpected(response.error());
  auto reply = read_json_reply(std::move(*response));
  if (!reply) return Unexpected(reply.error());
  // The contains test must come first: indexing a non-const object by a missing key would insert a
  // null member.
  const auto* user = reply->is_object() && reply->contains("user") ? &(*reply)["user"] : nullptr;
  const std::string* user_id = user ? string_member(*user, "id") : nullptr;
  const std::string* token = string_member(*reply, "token");
  const std::string* refresh_token = string_member(*reply, "refreshToken");
  if (!user_id || user_id->empty() || !token || !refresh_token) return Unexpected(NetFailure::BadReply);
  return ClientSession{*user_id, *token, *refresh_token};
}

}  // namespace kolmi::shared_signin
