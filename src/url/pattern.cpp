/*
 * Turns textual URL patterns into per-component matchers and tests parsed URLs against them. Text
 * given to parse is first split into an init record, which widen_to_origin adjusts; compile then
 * takes the record's six components in a fixed order, protocol first, because its result decides
 * how hostname, port, pathname and search are canonicalized. Each component ends up as literal
 * text with at most one wildcard, so a test is plain string comparison against the URL's own
 * components. Errors come back as messages, and the first one ends compilation.
 */
#include "url/pattern.h"

#include <functional>

#include "url/canonicalize.h"
#include "url/scheme.h"

namespace kolmi::url {

namespace {

using Canonicalize = std::function<std::optional<std::string>(std::string_view)>;

// Where a component may hold its one wildcard.
enum class Wildcard { None, LeadingLabel, Trailing };

// Returns the bare error type so that the same helper serves functions whose success values
// differ, ComponentPattern and Pattern alike.
kolmi::Unexpected<std::string> error(std::string message) {
  return kolmi::Unexpected<std::string>("invalid URL pattern: " + std::move(message));
}

// Pattern syntax beyond literals and "*": escapes, groups, regular expressions, named parts
// and modifiers.
constexpr std::string_view kUnsupported = "\\(){}:+?";

// Checks syntax on the raw value, strips the wildcard, then canonicalizes what is left, so the
// canonicalizer never sees a "*".
kolmi::Expected<ComponentPattern, std::string> compile_component(const char* name, const std::string& value,
                                                                 Wildcard wildcard, bool slash_prefix,
                                                                 const Canonicalize& canonicalize) {
  if (value == "*") return ComponentPattern::any();
  // Since the backslash is refused too, a literal "*" cannot be escaped. A protocol written
  // "https:" or a search starting with "?" also fails here.
  if (value.find_first_of(kUnsupported) != std::string::npos) {
    return error(std::string(name) + " \"" + value + "\" uses pattern syntax that is not supported");
  }
  ComponentPattern pattern;
  std::string_view fixed = value;
  if (wildcard == Wildcard::LeadingLabel && fixed.starts_with("*.")) {
    pattern.wildcard = true;
    // Drops the star but keeps the dot: "*.example.com" leaves ".example.com", which
    // "a.example.com" ends with and "example.com" does not.
    fixed.remove_prefix(1);
  } else if (wildcard == Wildcard::Trailing && fixed.ends_with('*')) {
    pattern.wildcard = true;
    fixed.remove_suffix(1);
  }
  if (fixed.find('*') != std::string_view::npos) {
    return error(std::string(name) + " \"" + value + "\" has a wildcard in a place that is not supported");
  }
  // The "/" before a wildcard is the wildcard part's own prefix and is not canonicalized with
  // the text before it ("/a/../*" keeps its "/" after "/a/.." becomes "/").
  const bool keep_slash = pattern.wildcard && slash_prefix && fixed.ends_with('/');
  if (keep_slash) fixed.remove_suffix(1);
  auto canonical = canonicalize(fixed);
  if (!canonical) return error(std::string(name) + " \"" + value + "\" is not valid");
  if (keep_slash) *canonical += '/';
  if (wildcard == Wildcard::LeadingLabel && pattern.wildcard) {
    pattern.suffix = std::move(*canonical);
  } else {
    // Literals without a wildcard must land in prefix, the one field an exact match compares.
    pattern.prefix = std::move(*canonical);
  }
  return pattern;
}

}  // namespace

bool ComponentPattern::matches(std::string_view value) const {
  if (!wildcard) return value == prefix;
  // The length test keeps prefix and suffix from sharing characters: "ab" and "bc" would otherwise
  // both fit "abc".
  return value.size() >= prefix.size() + suffix.size() && value.starts_with(prefix) && value.ends_with(suffix);
}

std::string ComponentPattern::serialize() const { return prefix + (wildcard ? "*" : "") + suffix; }

kolmi::Expected<Pattern, std::string> Pattern::compile(const PatternInit& init) {
  // An absent component matches anything, while one present but empty stays an empty literal.
  const auto value_or_any = [](const std::optional<std::string>& value) { return value.value_or("*"); };
  Pattern pattern;

  auto protocol = compile_component("protocol", value_or_any(init.protocol), Wildcard::None, false,
                                    canonicalize_protocol);
  if (!protocol) return kolmi::Unexpected(protocol.error());
  pattern.protocol_ = *protocol;
  // A wildcard scheme matches https among others: literals are then canonicalized as there.
  const std::string scheme = protocol->wildcard ? std::string{"https"} : protocol->prefix;

  auto hostname = compile_component("hostname", value_or_any(init.hostname), Wildcard::LeadingLabel, false,
                                    [&](std::string_view v) { return canonicalize_hostname(v, scheme); });
  if (!hostname) return kolmi::Unexpected(hostname.error());
  pattern.hostname_ = *hostname;

  auto port = compile_component("port", value_or_any(init.port), Wildcard::None, false,
                                [&](std::string_view v) { return canonicalize_port(v, scheme); });
  if (!port) return kolmi::Unexpected(port.error());
  pattern.port_ = *port;

  const std::string pathname = value_or_any(init.pathname);
  // Checked on the raw text, so "*foo" is refused here, while an empty pathname passes on to the
  // canonicalizer.
  if (!pathname.empty() && pathname != "*" && pathname.front() != '/') {
    return error("pathname \"" + pathname + "\" must begin with \"/\"");
  }
  auto path = compile_component("pathname", pathname, Wildcard::Trailing, true,
                                [&](std::string_view v) { return canonicalize_pathname(v, scheme); });
  if (!path) return kolmi::Unexpected(path.error());
  pattern.pathname_ = *path;

  auto search = compile_component("search", value_or_any(init.search), Wildcard::Trailing, false,
                                  [&](std::string_view v) { return canonicalize_search(v, scheme); });
  if (!search) return kolmi::Unexpected(search.error());
  pattern.search_ = *search;

  auto hash = compile_component("hash", value_or_any(init.hash), Wildcard::Trailing, false, canonicalize_hash);
  if (!hash) return kolmi::Unexpected(hash.error());
  pattern.hash_ = *hash;
  return pattern;
}

kolmi::Expected<Pattern, std::string> Pattern::parse(std::string_view constructor_string) {
  auto init = parse_constructor_string(constructor_string);
  if (!init) return kolmi::Unexpected(init.error());
  // Changes init in place, so it has to run before compile reads the components.
  widen_to_origin(*init);
  return compile(*init);
}

bool Pattern::test(const Url& url) const {
  // A missing query or fragment is compared as an empty string, so a pattern cannot tell "/a" from
  // "/a?".
  return protocol_.matches(url.scheme()) && hostname_.matches(url.hostname()) && port_.matches(url.port()) &&
         pathname_.matches(url.pathname()) && search_.matches(url.query().value_or("")) &&
         hash_.matches(url.fragment().value_or(""));
}

}  // namespace kolmi::url
