// The HTTPS client of the shared sign-in, over libcurl: one POST with a JSON body per
// call, redirects followed, and separate deadlines for the reply's headers and its body.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.h"

namespace kolmi::shared_signin {

using std::chrono::milliseconds;

// Why a sign-in request gave no usable answer.
enum class NetFailure { Refused, Unavailable, BadReply };

// Sign-in replies are a few small members; a larger body is refused unread.
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;
inline constexpr int kMaxRedirects = 10;

struct HttpSettings {
  std::optional<std::string> user_agent;
  std::optional<milliseconds> connect_timeout;
  milliseconds headers_timeout;  // from the request's start to the reply's status and headers
  milliseconds body_timeout;     // from the start of reading the body
};

// "KolmiDesktop-Signin/0.1.0", 4 s to connect, 8 s to the headers, 8 s for the body.
HttpSettings signin_http_settings();
// What is left when the client above cannot be built: the library's defaults, 30 s.
HttpSettings fallback_http_settings();

struct HttpHeader {
  std::string name;
  std::string value;
};

// A reply whose status and headers have arrived; the body is read on demand.
class HttpResponse {
 public:
  struct Transfer;
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  long status() const;
  // The whole body, read within the body time-out; none after a read error, the
  // time-out, or more than kMaxReplyBytes (refused up front when the length says so).
  std::optional<std::string> read_body();

 private:
  std::unique_ptr<Transfer> transfer_;
};

// Belongs to one operation on one thread: it moves, but is never copied.
class SigninHttpClient {
 public:
  static std::optional<SigninHttpClient> build(const HttpSettings& settings);
  SigninHttpClient(SigninHttpClient&&) noexcept = default;
  SigninHttpClient& operator=(SigninHttpClient&&) noexcept = default;
  SigninHttpClient(const SigninHttpClient&) = delete;
  SigninHttpClient& operator=(const SigninHttpClient&) = delete;

  const HttpSettings& settings() const { return settings_; }

  // POSTs `body` as compact JSON (object members in ascending key order) with the type
  // application/json. A header value with a control character other than tab fails
  // before anything is sent. Authorization is dropped on a redirect to another origin;
  // a 307 or 308 to another origin, and any redirect from https to http, fail Unavailable.
  Expected<HttpResponse, NetFailure> post_json(const std::string& url, const nlohmann::json& body,
                                               const std::vector<HttpHeader>& headers = {}) const;

 private:
  SigninHttpClient(HttpSettings settings, std::shared_ptr<void> connections);

  HttpSettings settings_;
  std::shared_ptr<void> connections_;  // connection cache shared by this client's requests
};

// A new client per operation; the fallback settings when the first build fails. Both
// fail only when memory is exhausted, and then this throws std::bad_alloc.
SigninHttpClient signin_http_client();

}  // namespace kolmi::shared_signin
