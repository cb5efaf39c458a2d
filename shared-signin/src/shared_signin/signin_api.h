// The platform's sign-in API as the shared sign-in calls it: addresses, the one reply
// reader, and the two requests that turn an access token into a ticket and a ticket
// into a session.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "shared_signin/http_client.h"

namespace kolmi::shared_signin {

// The platform's web origin followed directly by `path`.
std::string signin_api_url(std::string_view path);

// 401 and 403: Refused; any other status outside 2xx: Unavailable (neither reads the
// body); a body that cannot be read in time or is not JSON: BadReply.
Expected<nlohmann::json, NetFailure> read_json_reply(HttpResponse response);

// A one-time ticket of at least 16 bytes for the access token, sent untrimmed as a
// bearer token.
Expected<std::string, NetFailure> mint_ticket(const SigninHttpClient& client, std::string_view access_token);

struct ClientSession {
  std::string user_id;        // never empty
  std::string token;          // the access token; may be empty
  std::string refresh_token;  // may be empty: the record's rules are the caller's
};

Expected<ClientSession, NetFailure> exchange_ticket(const SigninHttpClient& client, std::string_view ticket);

}  // namespace kolmi::shared_signin
