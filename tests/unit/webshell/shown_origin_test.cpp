// Which moves of a web view's address the shown-page record follows before the next commit.
#include <gtest/gtest.h>

#include "webshell/shown_page.h"

namespace kolmi::webshell {
namespace {

TEST(ShownOrigin, FollowsMovesWithinTheOriginTheParserReads) {
  struct Case {
    const char* shown;
    const char* next;
    bool within;
  };
  const Case cases[] = {
      {"https://app.kolmi.example/app/inbox", "https://app.kolmi.example/app/inbox#part", true},
      {"https://app.kolmi.example/a", "https://app.kolmi.example/b?q=1", true},
      // An explicit default port is no port at all.
      {"https://app.kolmi.example/a", "https://app.kolmi.example:443/b", true},
      {"http://app.kolmi.example:80/a", "http://app.kolmi.example/b", true},
      {"https://APP.kolmi.example/a", "https://app.kolmi.example/b", true},
      {"https://app.kolmi.example/a", "https://app.kolmi.example:8443/a", false},
      {"https://app.kolmi.example/a", "http://app.kolmi.example/a", false},
      {"https://app.kolmi.example/a", "https://other.kolmi.example/a", false},
      {"https://app.kolmi.example/a", "app://localhost/index.html", false},
      {"app://localhost/index.html", "app://localhost/index.html#x", true},
      {"app://localhost/index.html", "app://other/index.html", false},
      {"app://localhost/index.html", "file:///index.html", false},
      // A blob document shares its creator's origin, but leaving it is no history move.
      {"blob:https://app.kolmi.example/0c9e", "https://app.kolmi.example/slow", false},
      {"https://app.kolmi.example/a", "blob:https://app.kolmi.example/0c9e", false},
      {"https://app.kolmi.example/a", "not an address", false},
      {"not an address", "https://app.kolmi.example/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(within_shown_origin(c.shown, c.next), c.within) << c.shown << " -> " << c.next;
}

}  // namespace
}  // namespace kolmi::webshell
