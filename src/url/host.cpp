#include "url/host.h"

namespace kolmi::url {

std::string Host::serialize() const {
  struct Visitor {
    std::string operator()(const Domain& domain) const { return domain.ascii; }
    std::string operator()(const Ipv4Address& address) const { return address.serialize(); }
    std::string operator()(const Ipv6Address& address) const { return address.serialize(); }
    std::string operator()(const OpaqueHost& host) const { return host.text; }
    std::string operator()(const EmptyHost&) const { return {}; }
  };
  return std::visit(Visitor{}, value_);
}

}  // namespace kolmi::url
