// A URL's host: https://url.spec.whatwg.org/#concept-host
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kolmi::url {

struct Ipv4Address {
  std::uint32_t value = 0;
  bool operator==(const Ipv4Address&) const = default;
  std::string serialize() const;
};

struct Ipv6Address {
  std::array<std::uint16_t, 8> pieces{};
  bool operator==(const Ipv6Address&) const = default;
  std::string serialize() const;  // with the brackets
};

// An ASCII domain after domain-to-ASCII: only special schemes have these.
struct Domain {
  std::string ascii;
  bool operator==(const Domain&) const = default;
};

// The percent-encoded host of a non-special URL.
struct OpaqueHost {
  std::string text;
  bool operator==(const OpaqueHost&) const = default;
};

// The empty host ("file:///x", "foo://"), distinct from having no host at all.
struct EmptyHost {
  bool operator==(const EmptyHost&) const = default;
};

class Host {
 public:
  using Value = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

  Host(Value value) : value_(std::move(value)) {}

  const Value& value() const { return value_; }
  bool is_domain() const { return std::holds_alternative<Domain>(value_); }
  bool is_empty() const { return std::holds_alternative<EmptyHost>(value_); }
  std::string serialize() const;
  void append_serialized(std::string& out) const;
  // The text of a domain or opaque host; empty for the others.
  std::string_view text() const;

  bool operator==(const Host&) const = default;

 private:
  Value value_;
};

}  // namespace kolmi::url
