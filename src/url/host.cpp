/*
 * Writes a host as text by visiting its variant; an empty host adds nothing.
 */
#include "url/host.h"

namespace kolmi::url {

std::string Host::serialize() const {
  std::string out;
  append_serialized(out);
  return out;
}

void Host::append_serialized(std::string& out) const {
  // There is one overload per alternative and no generic fallback, so a new alternative in Value
  // does not compile until it is handled here.
  struct Visitor {
    std::string& out;
    void operator()(const Domain& domain) const { out += domain.ascii; }
    void operator()(const Ipv4Address& address) const { out += address.serialize(); }
    void operator()(const Ipv6Address& address) const { out += address.serialize(); }
    void operator()(const OpaqueHost& host) const { out += host.text; }
    void operator()(const EmptyHost&) const {}
  };
  std::visit(Visitor{out}, value_);
}

// The view points into this Host and must not outlive its value.
std::string_view Host::text() const {
  if (const auto* domain = std::get_if<Domain>(&value_)) return domain->ascii;
  if (const auto* opaque = std::get_if<OpaqueHost>(&value_)) return opaque->text;
  return {};
}

}  // namespace kolmi::url
