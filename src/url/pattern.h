// The subset of URL patterns (https://urlpattern.spec.whatwg.org/) that origin grants use:
// a literal scheme, a literal host or "*." and a literal suffix, an optional literal port,
// and a path, search and hash of literal text with an optional trailing "*".
// Groups, regular expressions, named parts, modifiers and escapes are parse errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "url/url.h"

namespace kolmi::url {

// One compiled component: text that matches exactly, or a fixed prefix and suffix with any run
// of characters (the empty run included) between them.
struct ComponentPattern {
  std::string prefix;
  bool wildcard = false;
  std::string suffix;

  static ComponentPattern any() { return {"", true, ""}; }
  bool matches(std::string_view value) const;
  std::string serialize() const;  // the pattern string of the component ("*", "/app/*")
  bool operator==(const ComponentPattern&) const = default;
};

// The components a constructor string names; absent components match anything.
struct PatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  bool operator==(const PatternInit&) const = default;
};

// Splits a constructor string into its components, before canonicalization.
kolmi::Expected<PatternInit, std::string> parse_constructor_string(std::string_view input);

// Grants match a whole origin: a search or hash that is absent or empty, and a path that is
// absent, empty or "/", become "*".
void widen_to_origin(PatternInit& init);

class Pattern {
 public:
  // Constructor string, origin widening, compile: the form used by remote origin grants.
  static kolmi::Expected<Pattern, std::string> parse(std::string_view constructor_string);
  // Canonicalizes and compiles the components as given, with no widening.
  static kolmi::Expected<Pattern, std::string> compile(const PatternInit& init);

  bool test(const Url& url) const;  // does the URL match every component

  const ComponentPattern& protocol() const { return protocol_; }
  const ComponentPattern& hostname() const { return hostname_; }
  const ComponentPattern& port() const { return port_; }
  const ComponentPattern& pathname() const { return pathname_; }
  const ComponentPattern& search() const { return search_; }
  const ComponentPattern& hash() const { return hash_; }

  bool operator==(const Pattern&) const = default;

 private:
  ComponentPattern protocol_ = ComponentPattern::any();
  ComponentPattern hostname_ = ComponentPattern::any();
  ComponentPattern port_ = ComponentPattern::any();
  ComponentPattern pathname_ = ComponentPattern::any();
  ComponentPattern search_ = ComponentPattern::any();
  ComponentPattern hash_ = ComponentPattern::any();
};

}  // namespace kolmi::url
