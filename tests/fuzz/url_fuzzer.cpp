// The URL parser on arbitrary bytes. The whole input is parsed alone; when it holds a line feed,
// the text before the first one is also parsed against the text after it as the base (the parser
// drops line feeds, so no input is lost to the split). Every URL that comes out must serialize to
// printable ASCII, parse from its own serialization to the same record, and serve as a base.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using kolmi::url::parse;
using kolmi::url::Url;

[[noreturn]] void fail(const char* what, const std::string& href) {
  std::fprintf(stderr, "url_fuzzer: %s: %s\n", what, href.c_str());
  std::abort();
}

void check_serialization(const Url& url) {
  const std::string href = url.href();
  for (char c : href) {
    if (c < 0x20 || c > 0x7E) fail("href is not printable ASCII", href);
  }
  const auto again = parse(href);
  if (!again) fail("href does not parse again", href);
  if (again->href() != href) fail(("href changes when parsed again, to " + again->href()).c_str(), href);
  if (!(*again == url)) fail("href parses again to another record", href);
}

void check(const Url& url) {
  check_serialization(url);
  const auto with_fragment = parse("#f", &url);
  if (!with_fragment) fail("does not take #f as a base", url.href());
  check_serialization(*with_fragment);
  if (url.has_opaque_path()) return;
  const auto relative = parse("x/../y?q", &url);
  if (!relative) fail("does not take x/../y?q as a base", url.href());
  check_serialization(*relative);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto url = parse(bytes)) check(*url);

  const auto line_feed = bytes.find('\n');
  if (line_feed == std::string_view::npos) return 0;
  const auto base = parse(bytes.substr(line_feed + 1));
  if (!base) return 0;
  check(*base);
  if (const auto url = parse(bytes.substr(0, line_feed), &*base)) check(*url);
  return 0;
}
