/*
 * Checks which pair of window label and page address counts as the application's own page. The
 * rows are built from the host of the build's web origin, while the function under test receives
 * the result of read_panel_address(), so both must name the same host for the accepted rows to
 * hold.
 */
#include "shell/commands/own_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "kolmi/build_settings.h"
#include "shell/start/panel_address.h"
#include "url/url.h"

namespace kolmi::shell {
namespace {

// Dereferences the parse result unchecked, so the configured web origin must be an address that
// parses.
std::string panel_host() { return url::parse(kolmi::build::web_origin)->hostname(); }

// The parameter is unsigned char because std::toupper is undefined for negative values other than
// EOF.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST(OwnPage, OnlyHttpsOnThePanelHostInTheMainWindow) {
  const std::string host = panel_host();
  const url::Address panel = read_panel_address();
  struct Case {
    std::string label;
    std::string address;
    bool own;
  };
  // Port, path, query and user information are ignored, and scheme and host match in capitals too.
  // A trailing dot makes a different host, as do a subdomain, a longer ending and a longer
  // beginning. The label must be exactly "main", with no other case, blank or suffix.
  const Case cases[] = {
      {"main", "https://" + host + "/app/inbox?standalone=1", true},
      {"main", "https://" + host + ":8443/other/path?q=1#part", true},
      {"main", "https://user:secret@" + host + "/", true},
      {"main", "HTTPS://" + upper(host) + "/", true},
      {"main", "https://" + host + "./", false},
      {"main", "http://" + host + "/app/inbox", false},
      {"main", "wss://" + host + "/", false},
      {"main", "https://other." + host + "/", false},
      {"main", "https://" + host + ".foreign.test/", false},
      {"main", "https://not" + host + "/", false},
      {"main", "app://localhost/index.html", false},
      {"main", "about:blank", false},
      {"main", "/app/inbox", false},
      {"main", "", false},
      {"kolmi-game", "https://" + host + "/app/inbox", false},
      {"Main", "https://" + host + "/", false},
      {"main ", "https://" + host + "/", false},
      {"mainx", "https://" + host + "/", false},
      {"", "https://" + host + "/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_own_page_address(c.label, c.address, panel), c.own) << c.label << " " << c.address;
  }
  // A panel address that did not parse names no host, so no page is the own page.
  const url::Address unparsed{"/app/inbox"};
  EXPECT_FALSE(is_own_page_address("main", "https://" + host + "/", unparsed));
}

}  // namespace
}  // namespace kolmi::shell
