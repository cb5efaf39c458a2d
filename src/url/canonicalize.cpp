/*
 * Runs each pattern literal through the URL parser on a throwaway URL and reads the component back
 * from it. A scheme is tested by parsing a whole URL around it; the other parts start the parser
 * at one state through an override. An empty literal gives an empty string without parsing, and a
 * parser failure gives none.
 */
#include "url/canonicalize.h"

#include "url/parser.h"

namespace kolmi::url {

namespace {

Url dummy_url(const std::string& scheme) {
  Url url;
  // The scheme goes in first because default ports, the kind of host and the query escaping depend
  // on it.
  Parser::set_scheme(url, scheme);
  return url;
}

}  // namespace

std::optional<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string{};
  const auto url = parse(std::string(value) + "://dummy.invalid/");
  if (!url) return std::nullopt;
  return url->scheme();
}

std::optional<std::string> canonicalize_hostname(std::string_view value, const std::string& scheme) {
  if (value.empty()) return std::string{};
  Url url = dummy_url(scheme);
  if (!Parser::parse_component(value, url, ParserState::Hostname)) return std::nullopt;
  return url.hostname();
}

std::optional<std::string> canonicalize_port(std::string_view value, const std::string& scheme) {
  if (value.empty()) return std::string{};
  // With a state override the port state stops at the first non-digit instead of failing.
  if (value.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  Url url = dummy_url(scheme);
  // The port state drops the scheme's default port, so 443 under https reads back as no port.
  if (!Parser::parse_component(value, url, ParserState::Port)) return std::nullopt;
  return url.port();
}

std::optional<std::string> canonicalize_pathname(std::string_view value, const std::string& scheme) {
  if (value.empty()) return std::string{};
  Url url = dummy_url(scheme);
  if (!Parser::parse_component(value, url, ParserState::PathStart)) return std::nullopt;
  return url.pathname();
}

std::optional<std::string> canonicalize_search(std::string_view value, const std::string& scheme) {
  if (value.empty()) return std::string{};
  Url url = dummy_url(scheme);
  Parser::set_query(url, std::string{});
  // Under the override a "#" does not end the query; it is escaped as "%23".
  if (!Parser::parse_component(value, url, ParserState::Query)) return std::nullopt;
  return url.query().value_or("");
}

std::optional<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string{};
  Url url;
  Parser::set_fragment(url, std::string{});
  if (!Parser::parse_component(value, url, ParserState::Fragment)) return std::nullopt;
  return url.fragment().value_or("");
}

}  // namespace kolmi::url
