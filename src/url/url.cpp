/*
 * Puts the stored parts of a parsed URL back together, as the whole address, as single components
 * and as an origin. The getters return copies and add delimiters that the fields leave out, such
 * as the "?" before the query. Shortening the path is the one operation here that changes the
 * record.
 */
#include "url/url.h"

#include "url/code_points.h"

namespace kolmi::url {

// https://url.spec.whatwg.org/#shorten-a-urls-path
void Url::shorten_path() {
  const bool only_a_drive_letter = path_.size() == 3 && path_[0] == '/' &&
                                   is_ascii_alpha(static_cast<unsigned char>(path_[1])) && path_[2] == ':';
  // A file path keeps its drive: "/C:" stays, while "/C:/a" loses its last segment and becomes
  // "/C:".
  if (scheme_kind_ == SchemeKind::File && only_a_drive_letter) return;
  // The path must not be opaque: each segment then follows a "/", so rfind finds one. "/a/b"
  // becomes "/a", and "/a" becomes empty.
  if (!path_.empty()) path_.resize(path_.rfind('/'));
}

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::href() const {
  std::string out;
  // Hosts other than domains and opaque hosts serialize to at most 41 characters, ports to 6.
  std::size_t size = scheme_.size() + 1 + path_.size() + 2;
  if (host_) size += 2 + username_.size() + password_.size() + 2 + 41 + 6 + host_->text().size();
  if (query_) size += 1 + query_->size();
  if (fragment_) size += 1 + fragment_->size();
  out.reserve(size);

  out += scheme_;
  out += ':';
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    host_->append_serialized(out);
    if (port_) {
      out += ':';
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // "/." keeps a path that starts with an empty segment from reading as an authority.
    out += "/.";
  }
  out += path_;
  // Tests for presence, not content, so an empty query still writes its "?", although search()
  // gives "" for it.
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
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
std::string Url::pathname() const { return path_; }

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string{}; }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string{}; }

// https://url.spec.whatwg.org/#concept-url-origin
Origin Url::origin_record() const {
  if (scheme_ == "blob") {
    const auto inner = parse(pathname());
    // Only an http or https URL inside the blob path lends its origin, so the recursion ends after
    // one step; a path that does not parse gives an opaque origin.
    if (inner && (inner->scheme_kind_ == SchemeKind::Http || inner->scheme_kind_ == SchemeKind::Https)) {
      return inner->origin_record();
    }
    return Origin{};
  }
  // Relies on special URLs other than file ones having a host, as the URL standard demands.
  if (is_special() && scheme_kind_ != SchemeKind::File) return Origin{TupleOrigin{scheme_, *host_, port_}};
  return Origin{};
}

std::string Url::origin() const { return origin_record().serialize(); }

}  // namespace kolmi::url
