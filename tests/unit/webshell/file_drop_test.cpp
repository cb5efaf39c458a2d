/*
 * Checks how the list of URIs from a drop becomes local file paths: file URIs of this machine are
 * decoded and kept in order, and other entries are skipped without failing the rest.
 */
#include "webshell/file_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolmi::webshell {
namespace {

TEST(FileDrop, LocalPathsKeepDragOrderAndLeaveOutEverythingElse) {
  // The machine's own name counts as local, just as localhost and an empty host do, so it is
  // looked up at run time.
  const std::string own_host = std::string("file://") + g_get_host_name() + "/own/host";
  const char* uris[] = {"file:///home/u/b%20c.txt",
                        "https://example.org/a.txt",
                        "file://localhost/srv/%C3%A4%E2%82%AC",
                        "file://elsewhere.example/remote/file",
                        own_host.c_str(),
                        "file:relative/name",
                        "file:///tmp/a",
                        "mailto:someone@example.org",
                        "file:///",
                        nullptr};
  EXPECT_EQ(local_file_paths(uris),
            (std::vector<std::string>{"/home/u/b c.txt", "/srv/\u00e4\u20ac", "/own/host", "/tmp/a", "/"}));
  const char* none[] = {"https://example.org/", nullptr};
  EXPECT_TRUE(local_file_paths(none).empty());
  // A null list is accepted and gives no paths.
  EXPECT_TRUE(local_file_paths(nullptr).empty());
}

}  // namespace
}  // namespace kolmi::webshell
