#include "shared_signin/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <new>

namespace kolmi::shared_signin {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

bool header_value_ok(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::string_view trim_http_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

struct Parts {
  std::string url, scheme, host, port;
  bool same_origin(const Parts& other) const {
    return scheme == other.scheme && port == other.port && host.size() == other.host.size() &&
           starts_with_no_case(host, other.host);
  }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  CurlText owned(text);
  return std::string(owned.get());
}

// Parses `location` against `base` (absolute when base is empty); http and https only.
std::optional<Parts> resolve(const std::string& base, const std::string& location) {
  UrlPtr url(curl_url());
  if (!url) return std::nullopt;
  if (!base.empty() && curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto full = url_part(url.get(), CURLUPART_URL);
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!full || !scheme || !host || !port || (*scheme != "https" && *scheme != "http")) return std::nullopt;
  return Parts{*full, *scheme, *host, *port};
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpResponse::Transfer {
  // Declared in the order they may be released: the easy handle goes first.
  std::shared_ptr<void> connections;
  MultiPtr multi;
  SlistPtr headers;
  EasyPtr easy;
  milliseconds body_timeout{};

  long status = 0;
  bool headers_done = false;
  std::optional<std::string> location;
  std::string body;
  bool too_large = false;
  bool done = false;
  CURLcode result = CURLE_OK;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (transfer->headers_done) return line.size();  // trailers
    if (line.starts_with("HTTP/")) {
      const auto space = line.find(' ');
      transfer->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
      transfer->location.reset();
    } else if (line == "\r\n" || line == "\n") {
      transfer->headers_done = transfer->status >= 200;  // an interim 1xx is followed by the real reply
    } else if (starts_with_no_case(line, "location:")) {
      transfer->location = std::string(trim_http_space(line.substr(9)));
    }
    return line.size();
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    if (transfer->body.size() + length > kMaxReplyBytes) {
      transfer->too_large = true;
      return 0;  // ends the transfer: the rest is never read
    }
    transfer->body.append(data, length);
    return length;
  }

  // Runs the transfer until `reached` holds, it ends, or the deadline passes.
  template <class Condition>
  bool drive(std::chrono::steady_clock::time_point deadline, Condition reached) {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return false;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
          done = true;
          result = message->data.result;
        }
      }
      if (reached() || done) return true;
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= milliseconds::zero()) return false;
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(left.count() + 1, 1000)), nullptr);
    }
  }
};

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

long HttpResponse::status() const { return transfer_->status; }

std::optional<std::string> HttpResponse::read_body() {
  Transfer& t = *transfer_;
  curl_off_t declared = -1;
  if (curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
      declared > static_cast<curl_off_t>(kMaxReplyBytes)) {
    return std::nullopt;
  }
  if (!t.drive(std::chrono::steady_clock::now() + t.body_timeout, [&] { return t.done; })) return std::nullopt;
  if (!t.done || t.result != CURLE_OK || t.too_large) return std::nullopt;
  return std::move(t.body);
}

HttpSettings signin_http_settings() { return {"KolmiDesktop-Signin/0.1.0", milliseconds(4000), milliseconds(8000), milliseconds(8000)}; }

HttpSettings fallback_http_settings() { return {std::nullopt, std::nullopt, milliseconds(30000), milliseconds(30000)}; }

SigninHttpClient::SigninHttpClient(HttpSettings settings, std::shared_ptr<void> connections)
    : settings_(std::move(settings)), connections_(std::move(connections)) {}

std::optional<SigninHttpClient> SigninHttpClient::build(const HttpSettings& settings) {
  if (!curl_ready()) return std::nullopt;
  CURLSH* share = curl_share_init();
  if (!share) return std::nullopt;
  std::shared_ptr<void> connections(share, [](void* handle) { curl_share_cleanup(static_cast<CURLSH*>(handle)); });
  for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (curl_share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK) return std::nullopt;
  }
  return SigninHttpClient(settings, std::move(connections));
}

Expected<HttpResponse, NetFailure> SigninHttpClient::post_json(const std::string& url, const nlohmann::json& body,
                                                               const std::vector<HttpHeader>& headers) const {
  std::string payload;
  try {
    payload = body.dump();
  } catch (const nlohmann::json::exception&) {
    return Unexpected(NetFailure::Unavailable);  // a text that is not UTF-8 cannot be sent as JSON
  }
  for (const auto& header : headers) {
    if (!header_value_ok(header.value)) return Unexpected(NetFailure::Unavailable);
  }
  auto target = resolve({}, url);
  if (!target) return Unexpected(NetFailure::Unavailable);

  const auto deadline = std::chrono::steady_clock::now() + settings_.headers_timeout;
  const Parts origin = *target;
  bool post = true;
  for (int redirects = 0;; ++redirects) {
    auto transfer = std::make_unique<HttpResponse::Transfer>();
    transfer->connections = connections_;
    transfer->body_timeout = settings_.body_timeout;
    transfer->multi.reset(curl_multi_init());
    transfer->easy.reset(curl_easy_init());
    if (!transfer->multi || !transfer->easy) return Unexpected(NetFailure::Unavailable);

    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) {
      curl_slist* longer = curl_slist_append(list, line.c_str());
      if (longer) list = longer;
      return longer != nullptr;
    };
    bool listed = add("Expect:");  // no 100-continue round trip for larger bodies
    if (post) listed = listed && add("Content-Type: application/json");
    for (const auto& header : headers) {
      // Credentials go to the origin they were meant for, never onward.
      if (!target->same_origin(origin) && starts_with_no_case(header.name, "authorization")) continue;
      listed = listed && add(header.name + ": " + header.value);
    }
    transfer->headers.reset(list);
    if (!listed) return Unexpected(NetFailure::Unavailable);

    CURL* easy = transfer->easy.get();
    bool set = curl_easy_setopt(easy, CURLOPT_URL, target->url.c_str()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(connections_.get())) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list) == CURLE_OK &&
               // A proxy's "200 Connection established" is not the platform's answer.
               curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::on_header) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::on_body) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK;
    if (post) {
      set = set && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, payload.c_str()) == CURLE_OK;
    } else {
      set = set && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    if (settings_.user_agent) set = set && curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent->c_str()) == CURLE_OK;
    if (settings_.connect_timeout) {
      set = set && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout->count())) == CURLE_OK;
    }
    if (!set || curl_multi_add_handle(transfer->multi.get(), easy) != CURLM_OK) return Unexpected(NetFailure::Unavailable);

    HttpResponse::Transfer& t = *transfer;
    if (!t.drive(deadline, [&] { return t.headers_done; }) || !t.headers_done) return Unexpected(NetFailure::Unavailable);
    if (!is_followed_redirect(t.status) || !t.location) return HttpResponse(std::move(transfer));

    if (redirects == kMaxRedirects) return Unexpected(NetFailure::Unavailable);
    auto next = resolve(target->url, *t.location);
    if (!next) return Unexpected(NetFailure::Unavailable);
    // Nothing of a sign-in request travels in the clear.
    if (target->scheme == "https" && next->scheme != "https") return Unexpected(NetFailure::Unavailable);
    // As browsers do: 301, 302 and 303 turn a POST into a GET without its body.
    if (t.status != 307 && t.status != 308) post = false;
    // Every body this client sends carries a credential or asks for one: 307 and 308
    // would repeat it, so it goes nowhere but the origin it was written for.
    if (post && !next->same_origin(origin)) return Unexpected(NetFailure::Unavailable);
    target = std::move(next);
  }
}

SigninHttpClient signin_http_client() {
  if (auto client = SigninHttpClient::build(signin_http_settings())) return std::move(*client);
  if (auto client = SigninHttpClient::build(fallback_http_settings())) return std::move(*client);
  throw std::bad_alloc();
}

}  // namespace kolmi::shared_signin
