// The peer program is "another app" for the end-to-end tests: what it writes, this
// library must read, and the other way round.
#include <gtest/gtest.h>

#include "platform_control.h"
#include "shared_signin/marker.h"
#include "shared_signin/vault.h"
#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

TEST(PeerTest, SharesTheRecordAndSignsOutEverywhere) {
  auto platform = testing::PlatformControl::from_environment();
  if (!platform) GTEST_SKIP() << "needs the keyring and fake platform of tests/e2e/sandbox";
  platform->reset();
  testing::TempDir temp;
  // Points the peer at the same directory that `dir` names, so both sides work on one marker. The
  // record does not lie there but in the keyring, under the default VaultIds.
  const std::map<std::string, std::string> env = {{"KOLMI_SIGNIN_DIR", temp.path().string()}};
  const SigninDir dir{temp.path(), false};
  auto peer = [&](std::vector<std::string> args) {
    args.insert(args.begin(), KOLMI_SIGNIN_PEER);
    return testing::run(args, env).output;
  };

  ASSERT_EQ(peer({"store", "user-9", "rt-0123456789abcdef"}), "stored\n");
  auto loaded = load_shared_record(VaultIds());
  ASSERT_TRUE(std::holds_alternative<SharedRecord>(loaded));
  EXPECT_EQ(std::get<SharedRecord>(loaded).user_id, "user-9");

  // This value is far beyond any clock in milliseconds, so the sign-out cannot use the current
  // time and has to add 1.
  ASSERT_EQ(peer({"write-marker", "9000000000000000000"}), "written\n");
  EXPECT_EQ(peer({"sign-out"}), "removed\n");
  EXPECT_TRUE(std::holds_alternative<NoRecord>(load_shared_record(VaultIds())));
  EXPECT_EQ(read_signed_out_at(dir), 9000000000000000001) << "a sign-out always grows the marker";
  auto requests = platform->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/api/auth/logout");
  // Compared as text, so member order and spacing count as well.
  EXPECT_EQ(requests[0]["body"], "{\"everywhere\":true,\"refreshToken\":\"rt-0123456789abcdef\"}");

  // Without a record there is no token to send, yet the marker still goes up by 1, from ...001 to
  // ...002.
  EXPECT_EQ(peer({"sign-out"}), "no-record\n");
  EXPECT_EQ(platform->requests().size(), 1u) << "no record, no request";
  EXPECT_EQ(read_signed_out_at(dir), 9000000000000000002);
}

}  // namespace
}  // namespace kolmi::shared_signin
