/*
 * Checks a parsed URL's scheme and host name by exact string comparison.
 */
#include "url/address.h"

namespace kolmi::url {

bool is_https_on_host(const Url& address, std::string_view host) {
  return address.scheme() == "https" && address.has_host() && address.hostname() == host;
}

}  // namespace kolmi::url
