// An address read once: the text as it was given, beside the parser's reading of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace kolmi::url {

struct Address {
  std::string text;           // character for character as given
  std::optional<Url> parsed;  // none when the text is not an absolute URL

  explicit Address(std::string given) : text(std::move(given)), parsed(parse(text)) {}
};

// True when `address` is https on `host`, compared with the host as the parser serialises it
// (lower case, international names in their ASCII form). Port, credentials, path, query and
// fragment play no part.
bool is_https_on_host(const Url& address, std::string_view host);

}  // namespace kolmi::url
