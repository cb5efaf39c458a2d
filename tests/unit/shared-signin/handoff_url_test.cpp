/*
 * Tables of input and expected output fix how text is percent-encoded, how an address is cut down
 * to a path on this origin, and how ticket and path are joined into a session URL. Expected URLs
 * are built from build::web_origin, so the cases hold for whichever origin is configured.
 */
#include "shared_signin/handoff_url.h"

#include <gtest/gtest.h>

#include "kolmi/build_settings.h"

namespace kolmi::shared_signin {
namespace {

TEST(PercentEncodeTest, KeepsOnlyTheUnreservedSet) {
  struct Case {
    std::string text, encoded;
  };
  // Encoding works byte by byte, so the two-byte letter gives two escapes. The NUL case states its
  // length because a plain literal would end at the zero byte.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c", "a%20b%2Fc"},
      {"?&=#%+", "%3F%26%3D%23%25%2B"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\x7F", 2), "%00%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_component(c.text), c.encoded) << c.text;
}

TEST(SanitizeNextPathTest, ReducesAnyAddressToAPathOnThisOrigin) {
  const std::string origin(build::web_origin);
  struct Case {
    std::string address, path;
  };
  // A leading run of slashes and backslashes shrinks to one slash, since a browser would read
  // "//evil.example" as a host.
  const Case cases[] = {
      {origin + "/app/inbox?standalone=1&sv=1.0.0.13", "/app/inbox?standalone=1&sv=1.0.0.13"},
      {origin, "/"},
      {origin + "?x=1", "/?x=1"},
      {origin + "#top", "/#top"},
      {"https://other.example/p/q?r#s", "/p/q?r#s"},
      {"//two", "/two"},
      {"///three", "/three"},
      {"a/b/c", "/b/c"},
      {"", "/"},
      {" \t\n", "/"},
      {"nothing-to-keep", "/"},
      {"  /padded  ", "/padded"},
      {"/a?next=https://evil.example/x", "/x"},
      {"/\\evil.example", "/evil.example"},
      {"https://app.example/\\\\evil.example/p", "/evil.example/p"},
      {"/\\/\\evil.example", "/evil.example"},
      {"/\t/evil.example", "/evil.example"},
      {"/a\\b", "/a\\b"},  // a backslash further in is an ordinary character
      {"\\\\host/x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_next_path(c.address), c.path) << c.address;
}

TEST(SessionHandoffUrlTest, EncodesTicketAndPath) {
  const std::string origin(build::web_origin);
  EXPECT_EQ(session_handoff_url("t+k/=", "/app/inbox?standalone=1"),
            origin + "/api/sso/session?ticket=t%2Bk%2F%3D&next=%2Fapp%2Finbox%3Fstandalone%3D1");
  EXPECT_EQ(session_handoff_url("ticket", ""), origin + "/api/sso/session?ticket=ticket&next=");
}

}  // namespace
}  // namespace kolmi::shared_signin
