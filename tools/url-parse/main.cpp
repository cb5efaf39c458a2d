// Reads "input[<TAB>base]" lines from standard input and prints one JSON line per input with the
// parsed URL's components, or {"failure":true}, so the parser can be compared with others.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

nlohmann::ordered_json describe(const std::string& line) {
  const auto tab = line.find('\t');
  const std::string input = line.substr(0, tab);
  std::optional<kolmi::url::Url> base;
  if (tab != std::string::npos) {
    base = kolmi::url::parse(line.substr(tab + 1));
    if (!base) return {{"failure", true}};
  }
  const auto url = kolmi::url::parse(input, base ? &*base : nullptr);
  if (!url) return {{"failure", true}};
  return {
      {"href", url->href()},         {"origin", url->origin()},     {"protocol", url->protocol()},
      {"username", url->username()}, {"password", url->password()}, {"host", url->host()},
      {"hostname", url->hostname()}, {"port", url->port()},         {"pathname", url->pathname()},
      {"search", url->search()},     {"hash", url->hash()},
  };
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Invalid UTF-8 in a component is replaced rather than stopping the tool.
    std::cout << describe(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}
