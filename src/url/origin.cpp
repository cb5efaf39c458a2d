/*
 * Writes an origin as scheme, host and port; without a stored port there is no ":" part.
 */
#include "url/origin.h"

namespace kolmi::url {

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Origin::serialize() const {
  if (!tuple_) return "null";
  std::string out = tuple_->scheme + "://" + tuple_->host.serialize();
  if (tuple_->port) out += ":" + std::to_string(*tuple_->port);
  return out;
}

}  // namespace kolmi::url
