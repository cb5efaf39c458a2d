// The record-level API that callers use besides the serialized components.
#include <gtest/gtest.h>

#include "url/url.h"

namespace kolmi::url {
namespace {

// An empty port means none was given or it is the scheme's default: 443 vanishes under https but
// stays 443 under http, and an explicit 0 is still a port. Both mailto and file report an empty
// hostname, so has_host() is what tells a missing host from an empty one.
TEST(Url, SchemeHostAndPortAsCallersCompareThem) {
  struct Case {
    const char* input;
    const char* scheme;
    bool has_host;
    const char* hostname;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"HTTPS://APP.Example.COM/a?b#c", "https", true, "app.example.com", std::nullopt},
      {"https://app.example.com:443/", "https", true, "app.example.com", std::nullopt},
      {"https://user:pw@app.example.com:8443/", "https", true, "app.example.com", 8443},
      {"http://app.example.com:443/", "http", true, "app.example.com", 443},
      {"mailto:someone@example.com", "mailto", false, "", std::nullopt},
      {"file:///etc/hosts", "file", true, "", std::nullopt},
      {"sc://h:0/", "sc", true, "h", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    // ASSERT rather than EXPECT, because the checks below dereference the result.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->has_host(), c.has_host);
    EXPECT_EQ(url->hostname(), c.hostname);
    EXPECT_EQ(url->port_number(), c.port);
  }
}

TEST(Url, HostKinds) {
  EXPECT_TRUE(parse("https://example.com/")->host_record()->is_domain());
  // The last part of a short IPv4 form fills the bytes that remain: 0x7f gives the first byte and
  // 1 the other three, so the value is 0x7F000001.
  EXPECT_EQ(parse("https://0x7f.1/")->host_record()->value(), Host::Value{Ipv4Address{0x7F000001}});
  const Ipv6Address loopback{{0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(parse("http://[::1]/")->host_record()->value(), Host::Value{loopback});
  // A scheme the Standard does not list as special keeps its host as written, capital E included.
  EXPECT_EQ(parse("sc://Example.com/")->host_record()->value(), Host::Value{OpaqueHost{"Example.com"}});
  EXPECT_TRUE(parse("file:///x")->host_record()->is_empty());
  // Under file, the host localhost is replaced by the empty host, so this equals the case above.
  EXPECT_TRUE(parse("file://localhost/x")->host_record()->is_empty());
}

TEST(Url, OriginsOfTupleAndOpaqueSchemes) {
  const auto https = parse("https://a.example:8443/x")->origin_record();
  ASSERT_FALSE(https.is_opaque());
  EXPECT_EQ(https.tuple()->port, 8443);
  // Path and query take no part in the comparison; the port does, as the next line shows with the
  // default port against 8443.
  EXPECT_EQ(https, parse("https://a.example:8443/other?q")->origin_record());
  EXPECT_NE(https, parse("https://a.example/x")->origin_record());
  EXPECT_TRUE(parse("file:///x")->origin_record().is_opaque());
  EXPECT_TRUE(parse("app://localhost/index.html")->origin_record().is_opaque());
  // A blob URL takes its origin from the URL inside its path.
  EXPECT_EQ(parse("blob:https://a.example/uuid")->origin(), "https://a.example");
}

// Cases where some well-known parsers part from the Standard, and the recent changes of the data.
TEST(Url, ResultsWhereParsersDisagree) {
  struct Case {
    const char* input;
    const char* base;
    const char* href;  // nullptr: failure
  };
  const Case cases[] = {
      {"foo://host/..", nullptr, "foo://host/"},
      {"", "https://h/p?", "https://h/p?"},
      {"/#", "about:blank", nullptr},
      {"https://h/a^b", nullptr, "https://h/a%5Eb"},
      {"sc:a ?b", nullptr, "sc:a%20?b"},
      {"sc:a  #b", nullptr, "sc:a %20#b"},
      {"sc:a b", nullptr, "sc:a b"},
      {"https://xn--/", nullptr, "https://xn--/"},
      {"https://XN--A.example/", nullptr, "https://xn--a.example/"},
      {"https://\u2665.example/", nullptr, "https://xn--g6h.example/"},
      {"https://%e2%98%83/", nullptr, "https://xn--n3h/"},
      {"https://-x.\u00DF/", nullptr, "https://-x.xn--zca/"},
      {"https://xn--a.\u00DF/", nullptr, nullptr},
      {"https://\u00E4.0x7f.1/", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::optional<Url> base;
    if (c.base) base = parse(c.base);
    // The base lives in the loop body, so the pointer stays valid through the checks; a row
    // without a base passes nullptr.
    const auto url = parse(c.input, base ? &*base : nullptr);
    if (c.href) {
      ASSERT_TRUE(url);
      EXPECT_EQ(url->href(), c.href);
    } else {
      EXPECT_FALSE(url) << url->href();
    }
  }
}

TEST(Url, RelativeReferencesNeedABase) {
  EXPECT_FALSE(parse("/app/inbox"));
  EXPECT_FALSE(parse("app.example.com"));
  EXPECT_FALSE(parse("--kolmi-signout"));
  const auto base = parse("https://a.example/dir/page?q#f");
  ASSERT_TRUE(base);
  // The last segment, page, goes first and then .. removes dir, which leaves /other. A reference
  // of just a query keeps the path but drops the base's fragment, and one starting with // keeps
  // nothing but the scheme.
  EXPECT_EQ(parse("../other", &*base)->href(), "https://a.example/other");
  EXPECT_EQ(parse("?x", &*base)->href(), "https://a.example/dir/page?x");
  EXPECT_EQ(parse("//b.example", &*base)->href(), "https://b.example/");
}

}  // namespace
}  // namespace kolmi::url
