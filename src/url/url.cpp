#include "url/url.h"

#include "url/scheme.h"

namespace kolmi::url {

namespace {

bool is_normalized_windows_drive_letter(const std::string& segment) {
  return segment.size() == 2 &&
         ((segment[0] >= 'a' && segment[0] <= 'z') || (segment[0] >= 'A' && segment[0] <= 'Z')) &&
         segment[1] == ':';
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme_); }

// https://url.spec.whatwg.org/#shorten-a-urls-path
void Url::shorten_path() {
  auto& segments = std::get<std::vector<std::string>>(path_);
  if (scheme_ == "file" && segments.size() == 1 && is_normalized_windows_drive_letter(segments[0])) return;
  if (!segments.empty()) segments.pop_back();
}

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += host_->serialize();
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!has_opaque_path()) {
    // "/." keeps a path that starts with an empty segment from reading as an authority.
    const auto& segments = std::get<std::vector<std::string>>(path_);
    if (segments.size() > 1 && segments[0].empty()) out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return host_->serialize();
  return host_->serialize() + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_ ? host_->serialize() : std::string{}; }
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string{}; }

std::string Url::pathname() const {
  if (has_opaque_path()) return std::get<std::string>(path_);
  std::string out;
  for (const auto& segment : std::get<std::vector<std::string>>(path_)) out += "/" + segment;
  return out;
}

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string{}; }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string{}; }

// https://url.spec.whatwg.org/#concept-url-origin
Origin Url::origin_record() const {
  if (scheme_ == "blob") {
    const auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin_record();
    return Origin{};
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    return Origin{TupleOrigin{scheme_, *host_, port_}};
  }
  return Origin{};
}

std::string Url::origin() const { return origin_record().serialize(); }

}  // namespace kolmi::url
