// The origin of a URL: https://html.spec.whatwg.org/multipage/browsers.html#concept-origin
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "url/host.h"

namespace kolmi::url {

struct TupleOrigin {
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port;
  bool operator==(const TupleOrigin&) const = default;
};

class Origin {
 public:
  Origin() = default;  // opaque
  explicit Origin(TupleOrigin tuple) : tuple_(std::move(tuple)) {}

  bool is_opaque() const { return !tuple_.has_value(); }
  const std::optional<TupleOrigin>& tuple() const { return tuple_; }
  std::string serialize() const;  // "null" when opaque

  // Two opaque origins made from different URLs are distinct in a browser; here they only
  // compare equal as values, so callers must check is_opaque() before treating them as same-origin.
  bool operator==(const Origin&) const = default;

 private:
  std::optional<TupleOrigin> tuple_;
};

}  // namespace kolmi::url
