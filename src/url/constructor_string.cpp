// Splitting a constructor string into components
// (https://urlpattern.spec.whatwg.org/#constructor-string-parsing), for patterns that name a
// scheme and a host.
#include <string>

#include "url/code_points.h"
#include "url/pattern.h"
#include "url/scheme.h"

namespace kolmi::url {

namespace {

bool is_scheme_code_point(char c) {
  return is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

kolmi::Unexpected<std::string> error(std::string message) {
  return kolmi::Unexpected<std::string>("invalid URL pattern: " + std::move(message));
}

}  // namespace

kolmi::Expected<PatternInit, std::string> parse_constructor_string(std::string_view input) {
  // "*?" is always a modifier on a wildcard, never a wildcard followed by a search.
  if (input.find("*?") != std::string_view::npos) return error("modifiers are not supported");

  std::size_t scheme_end = 0;
  while (scheme_end < input.size() && is_scheme_code_point(input[scheme_end])) ++scheme_end;
  if (scheme_end == 0 || input.substr(scheme_end, 3) != "://") {
    return error("it must begin with a literal scheme and \"://\"");
  }
  PatternInit init;
  init.protocol = std::string(input.substr(0, scheme_end));
  std::string_view rest = input.substr(scheme_end + 3);

  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  rest.remove_prefix(authority.size());
  if (authority.find('@') != std::string_view::npos) return error("user information is not supported");
  if (authority.find('[') != std::string_view::npos) return error("IPv6 hosts are not supported");
  const std::size_t colon = authority.find(':');
  init.hostname = std::string(authority.substr(0, colon));
  if (init.hostname == "*") return error("the host must be literal or begin with \"*.\"");
  // A pattern that names a host and no port matches the scheme's default port only.
  init.port = colon == std::string_view::npos ? std::string{} : std::string(authority.substr(colon + 1));
  if (init.port->find_first_not_of("0123456789") != std::string::npos) return error("the port must be digits");

  if (!rest.empty() && rest.front() == '/') {
    const std::size_t end = rest.find_first_of("?#");
    init.pathname = std::string(rest.substr(0, end));
    rest.remove_prefix(init.pathname->size());
  }
  if (!rest.empty() && rest.front() == '?') {
    const std::size_t end = rest.find('#');
    init.search = std::string(rest.substr(1, end == std::string_view::npos ? end : end - 1));
    rest.remove_prefix(init.search->size() + 1);
  }
  if (!rest.empty() && rest.front() == '#') init.hash = std::string(rest.substr(1));

  // A search or hash after the host implies the path that a URL would have there, and a hash
  // implies an empty search.
  if (!init.pathname && (init.search || init.hash)) {
    init.pathname = is_special_scheme(ascii_lowercase(*init.protocol)) ? "/" : "";
  }
  if (!init.search && init.hash) init.search = std::string{};
  return init;
}

void widen_to_origin(PatternInit& init) {
  if (!init.search || init.search->empty()) init.search = "*";
  if (!init.hash || init.hash->empty()) init.hash = "*";
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
}

}  // namespace kolmi::url
