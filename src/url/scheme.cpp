/*
 * Sorts a scheme name into its kind and gives the default port of a kind; the comparison is
 * case-sensitive, so "HTTP" counts as not special.
 */
#include "url/scheme.h"

namespace kolmi::url {

SchemeKind scheme_kind(std::string_view scheme) {
  // The length picks the few names worth comparing: a five-letter scheme is tested against "https"
  // alone.
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return SchemeKind::Ws;
      break;
    case 3:
      if (scheme == "ftp") return SchemeKind::Ftp;
      if (scheme == "wss") return SchemeKind::Wss;
      break;
    case 4:
      if (scheme == "http") return SchemeKind::Http;
      if (scheme == "file") return SchemeKind::File;
      break;
    case 5:
      if (scheme == "https") return SchemeKind::Https;
      break;
    default:
      break;
  }
  return SchemeKind::NotSpecial;
}

bool is_special_scheme(std::string_view scheme) { return scheme_kind(scheme) != SchemeKind::NotSpecial; }

std::optional<std::uint16_t> default_port(SchemeKind kind) {
  switch (kind) {
    case SchemeKind::Ftp: return 21;
    case SchemeKind::Http: return 80;
    case SchemeKind::Https: return 443;
    case SchemeKind::Ws: return 80;
    case SchemeKind::Wss: return 443;
    // File is special yet has no port, so an empty result does not mean that the scheme is not
    // special.
    case SchemeKind::File:
    case SchemeKind::NotSpecial: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kolmi::url
