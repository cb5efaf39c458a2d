/*
 * Checks how the shared sign-in directory is switched on, chosen from the environment and opened,
 * along with the millisecond clock. The environment tests run tables in which each row sets its
 * variables through its own ScopedEnv. The opening tests use real directories to pin down when a
 * mode is tightened, when a link is followed and when a directory is refused.
 */
#include "shared_signin/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Only a value that is exactly "0" once surrounding white space is dropped switches it off: " 0\n"
// does, "00" and "0x" do not. Unset and empty both leave it on.
TEST(SharedSigninEnabledTest, OnlyZeroSwitchesItOff) {
  struct Case {
    std::optional<std::string> value;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"", true},      {"1", true},    {"00", true},    {"false", true}, {"no", true},
      {"0", false},         {" 0\n", false}, {"\t0 ", false}, {"0x", true},    {"\xFF" "0", true},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("KOLMI_SHARED_SIGNIN", c.value);
    EXPECT_EQ(shared_signin_enabled(), c.enabled) << c.value.value_or("(unset)");
  }
}

TEST(SigninDirTest, FollowsTheEnvironmentRule) {
  struct Case {
    std::optional<std::string> own, runtime, tmpdir, home;
    std::string path;
    bool in_shared_temp;
  };
  // The first non-empty one of KOLMI_SIGNIN_DIR, XDG_RUNTIME_DIR and TMPDIR wins, with /tmp as the
  // last resort. The first is used as it stands, even when relative; the others get a subdirectory
  // whose suffix depends on HOME. An unset HOME and one that is not valid UTF-8 share a suffix.
  // Only TMPDIR and /tmp count as shared temporary space.
  const Case cases[] = {
      {"/srv/shared", "/run/user/1", std::nullopt, "/home/user", "/srv/shared", false},  // named
      {"rel/dir", std::nullopt, std::nullopt, std::nullopt, "rel/dir", false},
      {"", "/run/user/1", std::nullopt, "/home/user", "/run/user/1/kolmi-signin-09ba673d", false},
      {std::nullopt, "", "/var/tmp", "/home/user", "/var/tmp/kolmi-signin-09ba673d", true},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp/kolmi-signin-84222325", true},
      {std::nullopt, "/run/user/1", std::nullopt, "\xFF", "/run/user/1/kolmi-signin-84222325", false},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("KOLMI_SIGNIN_DIR", c.own);
    env.set("XDG_RUNTIME_DIR", c.runtime);
    env.set("TMPDIR", c.tmpdir);
    env.set("HOME", c.home);
    const SigninDir dir = signin_dir();
    EXPECT_EQ(dir.path, c.path);
    EXPECT_EQ(dir.in_shared_temp, c.in_shared_temp) << c.path;
    EXPECT_EQ(dir.named, c.own && !c.own->empty()) << c.path;
  }
}

TEST(NowMsTest, MillisecondsSinceTheEpochAndZeroBefore) {
  // Part milliseconds are cut off, not rounded: 999,999,999 ns gives 999 ms.
  EXPECT_EQ(epoch_ms({1'700'000'000, 999'999'999}), 1'700'000'000'999);
  EXPECT_EQ(epoch_ms({0, 0}), 0);
  // Half a second before the epoch would be -500 ms, which is clamped to 0.
  EXPECT_EQ(epoch_ms({-1, 500'000'000}), 0);
  const std::int64_t before = epoch_ms({::time(nullptr), 0});
  EXPECT_GE(now_ms(), before);
}

class OpenSigninDirTest : public ::testing::Test {
 protected:
  TempDir temp;
};

TEST_F(OpenSigninDirTest, CreatesParentsAndMakesTheDirectoryOwnerOnly) {
  const SigninDir dir{temp.path() / "a" / "b", false};
  ASSERT_TRUE(open_signin_dir(dir));
  struct stat info {};
  ASSERT_EQ(::stat(dir.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(OpenSigninDirTest, ANamedDirectoryThatExistsKeepsItsMode) {
  struct Case {
    const char* name;
    bool exists, named;
    mode_t after;
  };
  // Only a directory that is both named and already there keeps its mode; one that is new or
  // computed ends up owner-only. The row names double as directory names, so they must differ.
  const Case cases[] = {
      {"named, there before", true, true, 01777},
      {"named, made now", false, true, 0700},
      {"computed, there before", true, false, 0700},
  };
  for (const auto& c : cases) {
    const auto path = temp.path() / c.name;
    if (c.exists) {
      // The mode is set by a separate chmod because the umask would clear bits at creation.
      std::filesystem::create_directory(path);
      ::chmod(path.c_str(), 01777);
    }
    ASSERT_TRUE(open_signin_dir({path, false, c.named})) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after) << c.name;
  }
}

TEST_F(OpenSigninDirTest, AFileInTheWayIsAnError) {
  testing::write_file(temp.path() / "file", "x");
  EXPECT_FALSE(open_signin_dir({temp.path() / "file", false}));
  // Here the parent is the file, so the failure comes from creating the directory, not from
  // opening it.
  EXPECT_FALSE(open_signin_dir({temp.path() / "file" / "below", false}));
}

TEST_F(OpenSigninDirTest, InTheSharedTemporaryDirectoryOnlyAPrivateRealDirectoryIsUsed) {
  const auto real = temp.path() / "real";
  std::filesystem::create_directory(real);
  std::filesystem::create_directory_symlink(real, temp.path() / "link");

  EXPECT_TRUE(open_signin_dir({real, true}));
  EXPECT_FALSE(open_signin_dir({temp.path() / "link", true}));
  EXPECT_FALSE(open_existing_signin_dir({temp.path() / "link", true}));
  // Named on purpose, a link is followed.
  EXPECT_TRUE(open_signin_dir({temp.path() / "link", false}));

  const auto open_mode = temp.path() / "open";
  std::filesystem::create_directory(open_mode);
  ::chmod(open_mode.c_str(), 0777);
  // The order matters: the next call tightens the mode to 0700, after which this one would no
  // longer see an open directory.
  EXPECT_FALSE(open_existing_signin_dir({open_mode, true}));  // a reader never fixes the mode
  EXPECT_TRUE(open_signin_dir({open_mode, true}));            // a taker makes it 0700 first
}

TEST_F(OpenSigninDirTest, InTheSharedTemporaryDirectoryAnotherUsersDirectoryIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
  const auto foreign = temp.path() / "foreign";
  std::filesystem::create_directory(foreign);
  // A group of -1 leaves the group unchanged, so only the owner differs.
  ASSERT_EQ(::chown(foreign.c_str(), 4242, static_cast<gid_t>(-1)), 0);
  // Root passes ordinary permission checks, so the refusal must come from comparing owners. The
  // same directory is accepted below once it is not marked as shared temporary space.
  EXPECT_FALSE(open_signin_dir({foreign, true}));
  EXPECT_TRUE(open_signin_dir({foreign, false}));
}

}  // namespace
}  // namespace kolmi::shared_signin
