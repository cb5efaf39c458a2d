// Runs against the sandbox's fake platform over real TLS on the platform's host names.
#include "shared_signin/signin_api.h"

#include <gtest/gtest.h>

#include <cctype>
#include <variant>

#include "kolmi/build_settings.h"
#include "platform_control.h"
#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

using nlohmann::json;
using testing::PlatformControl;

// Drives the sign-in HTTP client and the ticket calls built on it against a fake platform,
// checking both what is sent and how replies are judged. A test queues answers for a path, makes a
// request through a fixture helper that folds the result into one comparable Outcome, then reads
// back the recorded requests. Paths without a script get the platform's own behaviour. Answers and
// recorded requests pile up in the platform, so a test that counts requests over several rounds
// resets it between them.
const std::string kTicket = "0123456789abcdef";  // 16 bytes, the shortest ticket

// Bytes that are not UTF-8 cannot stand in a JSON string, so replies containing them are scripted
// as base64. Three bytes make four characters of 6 bits each: "Man" is 0x4D616E, which splits into
// 19, 22, 5, 46 and gives "TWFu".
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for strings shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would set all the higher
    // bits of n.
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One or two bytes are left over. One gives two characters and two signs of padding, "M" to
  // "TQ=="; two give three characters and one, "Ma" to "TWE=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// What a request gave: the result's text, or the failure.
using Outcome = std::variant<std::string, NetFailure>;

// Calls text only on success, so the callers' lambdas may use the value without checking it.
template <class T, class Text>
Outcome outcome(const Expected<T, NetFailure>& result, Text text) {
  if (!result) return result.error();
  return text(*result);
}

// Texts are quoted so that a reply reading "Refused" cannot be mistaken for the failure. The names
// are indexed by the enumerator's value and must stay in the enum's order.
std::string describe(const Outcome& o) {
  if (auto* text = std::get_if<std::string>(&o)) return "\"" + *text + "\"";
  static const char* kNames[] = {"Refused", "Unavailable", "BadReply"};
  return kNames[static_cast<int>(std::get<NetFailure>(o))];
}

class SigninApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = PlatformControl::from_environment();
    if (!found) GTEST_SKIP() << "needs the fake platform of tests/e2e/sandbox";
    platform.emplace(std::move(*found));
    platform->reset();
  }

  Outcome mint(std::string_view token) {
    return outcome(mint_ticket(client, token), [](const std::string& ticket) { return ticket; });
  }
  // Joins the three members with bars so that one comparison covers them all, and an empty member
  // still shows, as in "user-1||".
  Outcome exchange(std::string_view ticket) {
    return outcome(exchange_ticket(client, ticket), [](const ClientSession& s) {
      return s.user_id + "|" + s.token + "|" + s.refresh_token;
    });
  }
  // Failures to get a response and failures to read it end up in the same Outcome. A good reply is
  // dumped again as compact JSON, so its original spacing does not matter.
  Outcome post(const std::string& url, const json& body = json::object()) {
    auto response = client.post_json(url, body);
    if (!response) return response.error();
    return outcome(read_json_reply(std::move(*response)), [](const json& value) { return value.dump(); });
  }

  std::optional<PlatformControl> platform;
  // Created with the fixture, before the test body runs; environment variables set in a test
  // therefore change after the client exists.
  SigninHttpClient client = signin_http_client();
};

TEST_F(SigninApiTest, MintTicketSendsWhatThePlatformExpects) {
  // The outer array is a queue for this path: each request takes the next answer.
  platform->script("/api/sso/ticket", json::array({{{"status", 200}, {"json", {{"ticket", kTicket}}}}}));
  EXPECT_EQ(mint("at-token.1"), Outcome(kTicket));

  auto requests = platform->requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["scheme"], "https");
  EXPECT_EQ(r["sni"], platform->host("web"));
  // The host header is compared with the configured origin, so the address the client was built
  // for is checked along with the fake's own idea of it.
  EXPECT_EQ(std::string(build::web_origin), "https://" + r["host"].get<std::string>());
  EXPECT_EQ(r["target"], "/api/sso/ticket");
  EXPECT_EQ(r["body"], "{\"panel\":\"rilo-desktop\"}");
  EXPECT_EQ(PlatformControl::header(r, "user-agent"), "KolmiDesktop-Signin/0.1.0");
  EXPECT_EQ(PlatformControl::header(r, "content-type"), "application/json");
  EXPECT_EQ(PlatformControl::header(r, "accept"), "*/*");
  EXPECT_EQ(PlatformControl::header(r, "authorization"), "Bearer at-token.1");
  EXPECT_EQ(PlatformControl::header(r, "expect"), std::nullopt);
}

TEST_F(SigninApiTest, ExchangeTicketSendsTheTicketAlone) {
  platform->script("/api/sso/client-session",
                   json::array({{{"json", {{"user", {{"id", "user-7"}, {"name", "x"}}}, {"token", "at"}, {"refreshToken", "rt"}, {"x", 1}}}}}));
  // The quote must be escaped in the body, while the two-byte UTF-8 character goes out as it is.
  // The extra members "name" and "x" in the reply must not disturb the result.
  EXPECT_EQ(exchange("t\"k\xC3\xA9" + kTicket), Outcome("user-7|at|rt"));
  auto requests = platform->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["target"], "/api/sso/client-session");
  EXPECT_EQ(requests[0]["body"], "{\"ticket\":\"t\\\"k\xC3\xA9" + kTicket + "\"}");
  EXPECT_EQ(PlatformControl::header(requests[0], "authorization"), std::nullopt);
  EXPECT_EQ(PlatformControl::header(requests[0], "content-type"), "application/json");
}

TEST_F(SigninApiTest, BodiesAreCompactWithMembersInAscendingKeyOrder) {
  // Given in descending order on purpose: the JSON object sorts its keys, and the body below shows
  // "everywhere" first.
  auto response = client.post_json(signin_api_url("/api/auth/logout"), {{"refreshToken", "rt-1"}, {"everywhere", true}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status(), 200);
  auto requests = platform->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["body"], "{\"everywhere\":true,\"refreshToken\":\"rt-1\"}");
  // A text that is not UTF-8 cannot be JSON: nothing is sent.
  EXPECT_EQ(exchange("\xFF"), Outcome(NetFailure::Unavailable));
  // Still the one request from above, so the failure came before anything was sent.
  EXPECT_EQ(platform->requests().size(), 1u);
}

TEST_F(SigninApiTest, TheTicketRoundTripWorksWithThePlatformsOwnApi) {
  // Nothing is scripted here, so the ticket is one the platform issued itself and can redeem.
  auto ticket = mint_ticket(client, "at-anything");
  ASSERT_TRUE(ticket);
  auto session = exchange_ticket(client, *ticket);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, "user-1");
  EXPECT_FALSE(session->refresh_token.empty());
  EXPECT_EQ(exchange_ticket(client, *ticket).error(), NetFailure::Refused) << "a ticket is redeemed once";
}

TEST_F(SigninApiTest, MintTicketMapsEveryReply) {
  const std::string ticket_json = "{\"ticket\":\"" + kTicket + "\"}";
  struct Case {
    const char* name;
    json answer;
    Outcome expected;
  };
  // The status decides first: 401 and 403 are Refused even with a valid ticket in the body, and
  // other statuses outside 2xx are Unavailable. Only after a 2xx does the body matter, and
  // whatever is wrong with it is BadReply. A connection lost before the headers is Unavailable,
  // but one lost in mid-body is BadReply. Dropping one byte of the 16-byte ticket tests the lower
  // bound, ticket_json cut to 10 characters ends right after the colon, and the declared 100 MiB
  // is rejected although the body is small.
  const Case cases[] = {
      {"200 ticket", {{"json", {{"ticket", kTicket}}}}, kTicket},
      {"401 with a ticket", {{"status", 401}, {"json", {{"ticket", kTicket}}}}, NetFailure::Refused},
      {"403", {{"status", 403}, {"body", "no"}}, NetFailure::Refused},
      {"404 with JSON", {{"status", 404}, {"json", {{"ticket", kTicket}}}}, NetFailure::Unavailable},
      {"500", {{"status", 500}, {"json", {{"ticket", kTicket}}}}, NetFailure::Unavailable},
      {"302 without Location", {{"status", 302}, {"json", {{"ticket", kTicket}}}}, NetFailure::Unavailable},
      {"300 with Location", {{"status", 300}, {"headers", {{"Location", "/x"}}}}, NetFailure::Unavailable},
      {"200 with HTML", {{"body", "<html>ticket</html>"}}, NetFailure::BadReply},
      {"204 empty", {{"status", 204}}, NetFailure::BadReply},
      {"ticket of 15 bytes", {{"json", {{"ticket", kTicket.substr(1)}}}}, NetFailure::BadReply},
      {"ticket as number", {{"json", {{"ticket", 1234567890123456789}}}}, NetFailure::BadReply},
      {"ticket null", {{"json", {{"ticket", nullptr}}}}, NetFailure::BadReply},
      {"array reply", {{"json", json::array({kTicket})}}, NetFailure::BadReply},
      {"last of two members counts", {{"body", "{\"ticket\":\"short\",\"ticket\":\"" + kTicket + "\"}"}}, kTicket},
      {"NUL after the JSON", {{"body_base64", base64(ticket_json + std::string(1, '\0') + "x")}}, NetFailure::BadReply},
      {"not UTF-8", {{"body_base64", base64("{\"ticket\":\"" + kTicket + "\xFF\"}")}}, NetFailure::BadReply},
      {"truncated JSON", {{"body", ticket_json.substr(0, 10)}}, NetFailure::BadReply},
      {"dropped before headers", {{"drop", "before-headers"}}, NetFailure::Unavailable},
      {"dropped mid-body", {{"json", {{"ticket", kTicket}}}, {"drop", "mid-body"}}, NetFailure::BadReply},
      {"body over the cap", {{"body", std::string(kMaxReplyBytes + 1, ' ')}}, NetFailure::BadReply},
      {"100 MiB declared", {{"headers", {{"Content-Length", "104857600"}}}, {"body", ticket_json}}, NetFailure::BadReply},
  };
  for (const auto& c : cases) {
    // One answer for one request, so no case leaves an answer behind for the next.
    platform->script("/api/sso/ticket", json::array({c.answer}));
    const Outcome got = mint("at");
    EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got);
  }
}

TEST_F(SigninApiTest, ExchangeTicketNeedsEverySessionMember) {
  const json good = {{"user", {{"id", "user-1"}}}, {"token", "at"}, {"refreshToken", "rt"}};
  // Both helpers change a copy, so each case differs from the good reply in a single member.
  auto with = [&](const char* key, json value) {
    json reply = good;
    reply[key] = std::move(value);
    return reply;
  };
  auto without = [&](const char* key) {
    json reply = good;
    reply.erase(key);
    return reply;
  };
  struct Case {
    const char* name;
    json reply;
    Outcome expected;
  };
  // The id must be a non-empty string, whereas the two tokens may be empty but must be present and
  // be strings.
  const Case cases[] = {
      {"complete", good, "user-1|at|rt"},
      {"empty tokens", {{"user", {{"id", "user-1"}}}, {"token", ""}, {"refreshToken", ""}}, "user-1||"},
      {"empty id", with("user", {{"id", ""}}), NetFailure::BadReply},
      {"numeric id", with("user", {{"id", 7}}), NetFailure::BadReply},
      {"user as text", with("user", "user-1"), NetFailure::BadReply},
      {"no user", without("user"), NetFailure::BadReply},
      {"no token", without("token"), NetFailure::BadReply},
      {"numeric refresh token", with("refreshToken", 5), NetFailure::BadReply},
      {"array reply", json::array({good}), NetFailure::BadReply},
  };
  for (const auto& c : cases) {
    platform->script("/api/sso/client-session", json::array({{{"json", c.reply}}}));
    const Outcome got = exchange(kTicket);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got);
  }
}

TEST_F(SigninApiTest, FollowsRedirectsAsABrowserWould) {
  const json ticket = {{"json", {{"ticket", kTicket}}}};
  auto redirect = [](int status, const std::string& location) {
    return json{{"status", status}, {"headers", {{"Location", location}}}};
  };

  // A 307 repeats the method, the body and, within the same origin, the credential.
  platform->script("/api/sso/ticket", json::array({redirect(307, "/kept")}));
  platform->script("/kept", json::array({ticket}));
  EXPECT_EQ(mint("at-1"), Outcome(kTicket));
  auto kept = platform->requests().back();
  EXPECT_EQ(kept["method"], "POST");
  EXPECT_EQ(kept["body"], "{\"panel\":\"rilo-desktop\"}");
  EXPECT_EQ(PlatformControl::header(kept, "authorization"), "Bearer at-1");

  platform->reset();
  // A 302 after a POST turns into a GET, so the body and the header describing it have to go.
  platform->script("/api/sso/ticket", json::array({redirect(302, "/as-get")}));
  platform->script("/as-get", json::array({ticket}));
  EXPECT_EQ(mint("at-1"), Outcome(kTicket));
  auto as_get = platform->requests().back();
  EXPECT_EQ(as_get["method"], "GET");
  EXPECT_EQ(as_get["body"], "");
  EXPECT_EQ(PlatformControl::header(as_get, "content-type"), std::nullopt);

  // Same redirect, but to another host: the request is followed and the Authorization header must
  // be dropped.
  platform->reset();
  const std::string other = "https://" + platform->host("other");
  platform->script("/api/sso/ticket", json::array({redirect(302, other + "/elsewhere")}));
  platform->script("/elsewhere", json::array({ticket}));
  EXPECT_EQ(mint("at-1"), Outcome(kTicket));
  auto elsewhere = platform->requests().back();
  EXPECT_EQ(elsewhere["host"], platform->host("other"));
  EXPECT_EQ(elsewhere["body"], "");
  EXPECT_EQ(PlatformControl::header(elsewhere, "authorization"), std::nullopt) << "a credential left its origin";

  // A body is repeated only to its own origin, and nothing goes out in the clear: the
  // request fails before anything reaches the other address.
  const std::string web = platform->host("web");
  // Host names compare without regard to case, so the upper-case form is the same origin and the
  // body may be repeated there.
  std::string web_upper = web;
  for (auto& c : web_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Hop {
    int status;
    std::string location;
    bool followed;
  };
  // Another host, another port and plain http are each a different origin for a 307 or 308, which
  // would repeat the body. The 302 and 303 rows would carry no body, yet they fail too, because
  // the target is not https.
  const std::vector<Hop> redirects = {
      {307, other + "/elsewhere", false},
      {308, other + "/elsewhere", false},
      {307, "https://" + web + ":8443/elsewhere", false},
      {307, "http://" + web + "/elsewhere", false},
      {308, "http://" + web + "/elsewhere", false},
      {302, "http://" + web + "/elsewhere", false},
      {303, "http://" + web + "/elsewhere", false},
      {308, "https://" + web_upper + "/elsewhere", true},
  };
  for (const auto& hop : redirects) {
    platform->reset();
    platform->script("/api/auth/refresh", json::array({redirect(hop.status, hop.location)}));
    platform->script("/elsewhere", json::array({{{"json", {{"ok", true}}}}}));
    EXPECT_EQ(post(signin_api_url("/api/auth/refresh"), {{"refreshToken", "rt-secret"}}),
              hop.followed ? Outcome("{\"ok\":true}") : Outcome(NetFailure::Unavailable))
        << hop.status << " to " << hop.location;
    auto requests = platform->requests();
    // A refused hop leaves just the first request on record; a followed one adds the second.
    ASSERT_EQ(requests.size(), hop.followed ? 2u : 1u) << hop.status << " to " << hop.location;
    EXPECT_EQ(requests[0]["target"], "/api/auth/refresh");
    if (hop.followed) {
      EXPECT_EQ(requests[1]["body"], "{\"refreshToken\":\"rt-secret\"}");
    }
  }

  // The first answer leads to /hop/1 and the loop adds hops - 1 more, so for 10 the ticket waits
  // at /hop/10 behind exactly 10 redirects. The expected result follows kMaxRedirects.
  for (int hops : {10, 11}) {
    platform->reset();
    platform->script("/api/sso/ticket", json::array({redirect(302, "/hop/1")}));
    for (int i = 1; i < hops; ++i) platform->script("/hop/" + std::to_string(i), json::array({redirect(302, "/hop/" + std::to_string(i + 1))}));
    platform->script("/hop/" + std::to_string(hops), json::array({ticket}));
    EXPECT_EQ(mint("at"), hops <= kMaxRedirects ? Outcome(kTicket) : Outcome(NetFailure::Unavailable)) << hops << " redirects";
  }

  platform->reset();
  // A redirect must not take the client from the web to a local file.
  platform->script("/api/sso/ticket", json::array({redirect(302, "file:///etc/passwd")}));
  EXPECT_EQ(mint("at"), Outcome(NetFailure::Unavailable));
}

TEST_F(SigninApiTest, AHeaderValueWithAControlCharacterIsNeverSent) {
  // The last token is built with an explicit length; without it the string would end at the NUL
  // and be the harmless "a".
  for (const std::string& token : std::vector<std::string>{"at\n", "at\r\nX-Injected: 1", "a\x01", "a\x7F", std::string("a\0b", 3)}) {
    EXPECT_EQ(mint(token), Outcome(NetFailure::Unavailable));
  }
  // Checked after all the tokens: the failures arise in the client, before any request goes out.
  EXPECT_TRUE(platform->requests().empty());
  platform->script("/api/sso/ticket", json::array({{{"json", {{"ticket", kTicket}}}}}));
  EXPECT_EQ(mint("a\tb"), Outcome(kTicket)) << "a tab is allowed";
}

TEST_F(SigninApiTest, ConnectionFailuresAreUnavailable) {
  const std::string web = platform->host("web");
  EXPECT_EQ(post("https://" + web + ":1/api/sso/ticket"), Outcome(NetFailure::Unavailable)) << "refused";
  // The host answers, but its certificate does not cover the name, so the TLS handshake must fail.
  EXPECT_EQ(post("https://" + platform->host("uncertified") + "/api/sso/ticket"), Outcome(NetFailure::Unavailable))
      << "a certificate for other names";
  EXPECT_EQ(post("https://exa mple/"), Outcome(NetFailure::Unavailable)) << "not an address";
  EXPECT_EQ(post("ftp://" + web + "/"), Outcome(NetFailure::Unavailable));
  // Neither the failed handshake nor the malformed and unsupported addresses may produce a
  // recorded request.
  EXPECT_TRUE(platform->requests().empty());
}

TEST_F(SigninApiTest, ProxiesComeFromTheEnvironment) {
  testing::ScopedEnv env;
  // Both spellings are set, so the result does not depend on which one the client reads or
  // prefers.
  env.set("https_proxy", "http://127.0.0.1:9");  // nothing listens there
  env.set("HTTPS_PROXY", "http://127.0.0.1:9");
  EXPECT_EQ(post(signin_api_url("/api/auth/logout")), Outcome(NetFailure::Unavailable));
  // Exempts the platform's host from the dead proxy. The same client now succeeds, so the
  // variables take effect without building a new one.
  env.set("no_proxy", platform->host("web"));
  EXPECT_EQ(post(signin_api_url("/api/auth/logout")), Outcome("{\"ok\":true}"));
}

// Through a tunnelling proxy, the status is the platform's, not the proxy's "200 Connection established".
TEST_F(SigninApiTest, RepliesThroughAProxyAreThePlatforms) {
  testing::ScopedEnv env;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(platform->port("proxy"));
  env.set("https_proxy", proxy);
  env.set("HTTPS_PROXY", proxy);
  // The proxy answers the CONNECT with its own 200 first. A client that took that status for the
  // reply would miss the 401 and the 503, which have to give different failures.
  platform->script("/api/sso/ticket", json::array({{{"status", 401}, {"json", {{"error", "expired"}}}},
                                                   {{"status", 503}, {"json", {{"error", "busy"}}}},
                                                   {{"json", {{"ticket", kTicket}}}}}));
  EXPECT_EQ(mint("at-1"), Outcome(NetFailure::Refused));
  EXPECT_EQ(mint("at-1"), Outcome(NetFailure::Unavailable));
  EXPECT_EQ(mint("at-1"), Outcome(kTicket));
  // One request for each call: neither failure is retried.
  EXPECT_EQ(platform->requests().size(), 3u);
}

TEST_F(SigninApiTest, TheFallbackClientSendsNoUserAgentOfItsOwn) {
  auto fallback = SigninHttpClient::build(fallback_http_settings());
  ASSERT_TRUE(fallback);
  // The request itself must succeed, otherwise the missing header below would prove nothing.
  ASSERT_TRUE(fallback->post_json(signin_api_url("/api/auth/logout"), json::object()));
  auto requests = platform->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(PlatformControl::header(requests[0], "user-agent"), std::nullopt);
}

// The headers and the body each get their own 8 s.
TEST_F(SigninApiTest, SlowRepliesMeetTheirOwnDeadlines) {
  struct Case {
    const char* name;
    json answer;
    Outcome expected;
  };
  const json body = {{"ticket", kTicket}};
  // With 8 s for each part, a 9 s wait breaks whichever deadline it falls under: no headers is
  // Unavailable, and a stalled body after good headers is BadReply. The last case takes about 10 s
  // in all but 5 s for each part, so it passes; a single 8 s limit for the whole request would
  // fail it.
  const Case cases[] = {
      {"headers after 9 s", {{"json", body}, {"delay", 9}}, NetFailure::Unavailable},
      {"body stalls for 9 s", {{"json", body}, {"body_delay", 9}}, NetFailure::BadReply},
      {"headers after 5 s, body 5 s later", {{"json", body}, {"delay", 5}, {"body_delay", 5}}, kTicket},
  };
  for (const auto& c : cases) {
    platform->script("/api/sso/ticket", json::array({c.answer}));
    const Outcome got = mint("at");
    EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got);
  }
}

}  // namespace
}  // namespace kolmi::shared_signin
