// A parsed URL record and its API components: https://url.spec.whatwg.org/#url-class
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/host.h"
#include "url/origin.h"
#include "url/scheme.h"

namespace kolmi::url {

class Parser;

class Url {
 public:
  std::string href() const;       // the serialized URL
  std::string protocol() const;   // "https:"
  std::string username() const;
  std::string password() const;
  std::string host() const;       // hostname[:port]
  std::string hostname() const;   // serialized host ("" when none)
  std::string port() const;       // "" when default or none
  std::string pathname() const;
  std::string search() const;     // "" or "?..."
  std::string hash() const;       // "" or "#..."
  std::string origin() const;     // "null" for opaque origins

  const std::string& scheme() const { return scheme_; }
  bool has_host() const { return host_.has_value(); }
  const std::optional<Host>& host_record() const { return host_; }
  std::optional<std::uint16_t> port_number() const { return port_; }  // explicit non-default port
  bool is_special() const { return scheme_kind_ != SchemeKind::NotSpecial; }
  bool has_opaque_path() const { return opaque_path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  Origin origin_record() const;

  bool operator==(const Url&) const = default;

 private:
  friend class Parser;

  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }
  void shorten_path();

  std::string scheme_;
  SchemeKind scheme_kind_ = SchemeKind::NotSpecial;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  // An opaque path ("mailto:x", "data:...") is one text; any other path is kept serialized,
  // each segment after a "/" ("/a/b"; "" for no segments).
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The basic URL parser without a state override. Failure is std::nullopt; never throws.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace kolmi::url
