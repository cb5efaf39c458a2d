// Sign-out everywhere against the keyring and the fake platform of the sandbox.
#include "shared_signin/sign_out.h"

#include <gtest/gtest.h>

#include "kolmi/build_settings.h"
#include "platform_control.h"
#include "shared_signin/marker.h"
#include "secret_items.h"
#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

using testing::PlatformControl;
using testing::TempDir;

// Runs sign_out_everywhere against a real keyring entry, a marker file in a temporary directory
// and a fake platform that records requests. A test arranges the record and the marker, signs out,
// then checks up to four things: the returned value, whether the record is left, the marker's
// number, and the logout requests sent. Together the tests pin the order of the steps: lock,
// record, marker. A failure at one step therefore shows which earlier effects have already
// happened.
const std::string kRefreshToken = "rt-signout-0123456789";

class SignOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = PlatformControl::from_environment();
    if (!found) GTEST_SKIP() << "needs the keyring and fake platform of tests/e2e/sandbox";
    platform.emplace(std::move(*found));
    platform->reset();
    // Clears what an interrupted earlier run may have left in the keyring, which, unlike the
    // temporary directory, outlives the process.
    ASSERT_TRUE(vault_forget(ids));
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp; the platform is then empty and the keyring must
    // not be touched.
    if (platform) vault_forget(ids);
  }

  SharedSignin handle() const { return SharedSignin{ids, dir, kSigninLockTimeout, signin_http_client()}; }
  void store_record() const {
    auto record = make_shared_record("user-7", kRefreshToken);
    ASSERT_TRUE(record && vault_store(ids, shared_record_json(*record)));
  }
  void write_marker(std::int64_t value) const {
    // The lock is local, so it is given up on return; a sign-out that follows in the same test
    // would otherwise find it held.
    auto lock = acquire_device_lock(dir, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock && write_signed_out_at(*lock, value));
  }
  // False covers every other outcome of the load, a failure as well as a missing record.
  bool record_stored() const { return std::holds_alternative<SharedRecord>(load_shared_record(ids)); }
  std::vector<nlohmann::json> logouts() {
    std::vector<nlohmann::json> found;
    for (auto& request : platform->requests()) {
      if (request["path"] == "/api/auth/logout") found.push_back(request);
    }
    return found;
  }

  // The suffix keeps the entry apart from the one under the plain service name, as the fixture
  // deletes whatever is stored here.
  const VaultIds ids{std::string(build::signin_service) + ".test.sign-out", "shared"};
  TempDir temp;
  // Built from temp, so it must stay declared after it: members are initialised in declaration
  // order.
  const SigninDir dir{temp.path() / "signin", false};
  std::optional<PlatformControl> platform;
};

TEST_F(SignOutTest, WithARecordThePlatformIsToldAndTheRecordRemoved) {
  store_record();
  // Read before the call, so a marker taken from the clock can only be equal or later.
  const std::int64_t before = now_ms();
  auto signed_out = sign_out_everywhere(handle());
  ASSERT_TRUE(signed_out);
  EXPECT_TRUE(*signed_out);
  EXPECT_FALSE(record_stored());
  EXPECT_GE(read_signed_out_at(dir), before) << "no marker before: the clock";
  auto sent = logouts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"], "{\"everywhere\":true,\"refreshToken\":\"" + kRefreshToken + "\"}");
  EXPECT_EQ(PlatformControl::header(sent[0], "Authorization"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.path / kLockFileName)) << "the lock is released";
}

TEST_F(SignOutTest, WithoutARecordNothingIsSentButTheMarkerGrows) {
  // Far beyond any clock reading in milliseconds, yet below INT64_MAX, so the new marker has to be
  // the old one plus 1.
  write_marker(9000000000000000000);
  auto signed_out = sign_out_everywhere(handle());
  ASSERT_TRUE(signed_out);
  EXPECT_FALSE(*signed_out);
  EXPECT_TRUE(logouts().empty());
  EXPECT_EQ(read_signed_out_at(dir), 9000000000000000001) << "a marker later than the clock";

  // Text that is no number counts as no marker: the next value comes from the clock, and the upper
  // bound below shows that the earlier huge marker has no lasting effect.
  testing::write_file(dir.path / kMarkerFileName, "not a number\n");
  const std::int64_t before = now_ms();
  ASSERT_TRUE(sign_out_everywhere(handle()));
  EXPECT_GE(read_signed_out_at(dir), before);
  EXPECT_LT(read_signed_out_at(dir), 9000000000000000000);
}

// Two writers that stored at once: no single token to send, but every item goes and the
// other apps learn of the sign-out, so the store works again.
TEST_F(SignOutTest, TwoMatchingItemsAreRemovedWithoutARequest) {
  auto record = make_shared_record("user-7", kRefreshToken);
  testing::create_item(ids, shared_record_json(*record), true);
  testing::create_item(ids, shared_record_json(*record), true);
  auto signed_out = sign_out_everywhere(handle());
  ASSERT_TRUE(signed_out);
  EXPECT_TRUE(*signed_out) << "counts as a stored record";
  EXPECT_EQ(testing::count_items(ids), 0);
  EXPECT_GT(read_signed_out_at(dir), 0);
  EXPECT_TRUE(logouts().empty());
  store_record();
  EXPECT_TRUE(record_stored());
}

TEST_F(SignOutTest, AnUnreachablePlatformDoesNotStopTheSignOut) {
  // One answer breaks the connection and the other is a server error. The record is stored again
  // in each round because the round before removed it.
  for (const nlohmann::json& answer : {nlohmann::json{{"drop", "before-headers"}}, nlohmann::json{{"status", 500}}}) {
    platform->script("/api/auth/logout", nlohmann::json::array({answer}));
    store_record();
    auto signed_out = sign_out_everywhere(handle());
    ASSERT_TRUE(signed_out) << answer.dump();
    EXPECT_TRUE(*signed_out);
    EXPECT_FALSE(record_stored());
  }
}

TEST_F(SignOutTest, ALockHeldElsewhereIsBusyAndChangesNothing) {
  store_record();
  write_marker(42);
  testing::Child holder({KOLMI_SIGNIN_PEER, "hold-lock", "5000"}, {{"KOLMI_SIGNIN_DIR", dir.path.string()}});
  // Blocks until the other process reports that it holds the lock, so the sign-out cannot get
  // there first.
  ASSERT_EQ(holder.read_line(), "locked");
  auto signed_out = sign_out_everywhere(handle());
  ASSERT_FALSE(signed_out);
  // The second member keeps its default here, since the record is untouched; the tests where the
  // record is already gone expect true.
  EXPECT_EQ(signed_out.error(), SignOutFailure{SigninFailure::busy()});
  EXPECT_TRUE(record_stored());
  EXPECT_EQ(read_signed_out_at(dir), 42);
  EXPECT_TRUE(logouts().empty());
}

TEST_F(SignOutTest, AMarkerThatCannotBeWrittenIsBusyAndARetryWritesIt) {
  store_record();
  // A directory at the marker's path makes writing the file fail, while the lock and the vault
  // still work.
  std::filesystem::create_directories(dir.path / kMarkerFileName);
  auto signed_out = sign_out_everywhere(handle());
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error(), (SignOutFailure{SigninFailure::busy(), true}));
  EXPECT_FALSE(record_stored()) << "the record is gone already";
  EXPECT_EQ(logouts().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path / kLockFileName));

  std::filesystem::remove(dir.path / kMarkerFileName);
  auto retried = sign_out_everywhere(handle());
  ASSERT_TRUE(retried);
  // The first attempt removed the record, so the retry reports none, but it still has to write the
  // marker.
  EXPECT_FALSE(*retried);
  EXPECT_GT(read_signed_out_at(dir), 0);
}

TEST_F(SignOutTest, AtTheLargestMarkerNoGreaterOneExistsAndTheSignOutFails) {
  store_record();
  // The marker must grow, and no 64-bit value is greater than this one.
  write_marker(INT64_MAX);
  auto signed_out = sign_out_everywhere(handle());
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error(), (SignOutFailure{SigninFailure::busy(), true})) << "as when the marker cannot be written";
  EXPECT_FALSE(record_stored());
  EXPECT_EQ(read_signed_out_at(dir), INT64_MAX);
}

TEST_F(SignOutTest, WithoutASecretServiceItIsNoVaultAndNoMarkerIsWritten) {
  // This process already has a bus with a Secret Service, so the sign-out runs in a child on a
  // private bus that offers none.
  const auto config = testing::bus_without_secrets(temp.path());
  auto finished = testing::run({"dbus-run-session", "--config-file=" + config.string(), "--", KOLMI_SIGNIN_PEER, "sign-out"},
                               {{"KOLMI_SIGNIN_DIR", dir.path.string()}});
  EXPECT_EQ(finished.output, "no-vault\n");
  EXPECT_EQ(finished.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path / kMarkerFileName));
  EXPECT_FALSE(std::filesystem::exists(dir.path / kLockFileName)) << "the lock is released";
  EXPECT_TRUE(logouts().empty());
}

}  // namespace
}  // namespace kolmi::shared_signin
