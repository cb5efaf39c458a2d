// Runs against the Secret Service of the session bus (gnome-keyring, unlocked), as the
// sandbox provides it.
#include "shared_signin/vault.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <set>

#include "base/glib_handle.h"
#include "kolmi/build_settings.h"
#include "secret_items.h"
#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

using testing::create_item;
using testing::run;

// Sixteen characters long. StoreLoadForgetLoad appends one more for its second record, so the two
// records differ in token as well as in user.
const std::string kToken = "abcdefghijklmnop";

// Each test has an entry of its own, so that tests may run side by side on one keyring.
VaultIds test_ids() {
  // current_test_info() is null outside a running test. The fixture's `ids` member calls this
  // while the fixture is constructed, when gtest has already set the current test, so
  // StoreLoadForgetLoad gets a service name ending in ".test.StoreLoadForgetLoad".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return VaultIds(std::string(build::signin_service) + ".test." + info->name(), "shared");
}

// Reads the entry through a separate program and matches only service and username, so a check
// made with it does not depend on vault.h reading back its own writes.
std::string secret_tool_lookup(const VaultIds& ids) {
  return run({"secret-tool", "lookup", "service", ids.service, "username", ids.account}).output;
}

// Gives each test an empty entry under its own service name and clears it again afterwards.
class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves out the test body, but gtest still calls TearDown, which is why the
    // same condition is repeated there.
    if (!std::getenv("KOLMI_TEST_SANDBOX")) GTEST_SKIP() << "needs the unlocked keyring of tests/e2e/sandbox";
    ASSERT_TRUE(vault_forget(ids));
  }
  void TearDown() override {
    if (!std::getenv("KOLMI_TEST_SANDBOX")) return;
    // Clears by service and username alone, which also reaches items without a target.
    // vault_forget refuses two of those, so it could not clean up after every test here.
    while (!secret_tool_lookup(ids).empty()) {
      run({"secret-tool", "clear", "service", ids.service, "username", ids.account});
    }
  }
  VaultIds ids = test_ids();
};

TEST_F(VaultTest, StoreLoadForgetLoad) {
  EXPECT_TRUE(std::holds_alternative<NoRecord>(load_shared_record(ids)));
  auto record = make_shared_record("user-1", kToken);
  ASSERT_TRUE(record);
  ASSERT_TRUE(vault_store(ids, shared_record_json(*record)));
  auto loaded = load_shared_record(ids);
  ASSERT_TRUE(std::holds_alternative<SharedRecord>(loaded));
  EXPECT_EQ(std::get<SharedRecord>(loaded), *record);

  // Were the first item still there, the load would be a StoreFailure and std::get would throw, so
  // the comparison also shows that the second store replaced the first.
  auto replacement = make_shared_record("user-2", kToken + "x");
  ASSERT_TRUE(vault_store(ids, shared_record_json(*replacement)));
  EXPECT_EQ(std::get<SharedRecord>(load_shared_record(ids)), *replacement);

  EXPECT_TRUE(vault_forget(ids));
  EXPECT_TRUE(std::holds_alternative<NoRecord>(load_shared_record(ids)));
  EXPECT_TRUE(vault_forget(ids)) << "nothing to forget is success";
}

// Works on the default ids rather than the fixture's, so the entry is emptied before and after,
// and no other test may use the default entry at the same time. Storing twice shows that the
// second store adds no item.
TEST_F(VaultTest, TheItemCarriesExactlyTheSharedAttributes) {
  const VaultIds shared;  // the platform's own entry
  ASSERT_TRUE(vault_forget(shared));
  ASSERT_TRUE(vault_store(shared, "one"));
  ASSERT_TRUE(vault_store(shared, "two"));
  // secret-tool writes the attributes on its standard error.
  const auto found = run({"secret-tool", "search", "--all", "service", shared.service}, {}, {}, testing::Stderr::WithOutput);
  // The search output is already held in `found`, so the shared entry can go before the checks
  // below, and a failed check does not leave it behind.
  ASSERT_TRUE(vault_forget(shared));

  std::istringstream lines(found.output);
  std::string line;
  std::map<std::string, std::string> attributes;
  std::vector<std::string> labels, secrets;
  while (std::getline(lines, line)) {
    // Splits at the first " = ", so a value may itself contain one. "attribute.username = shared"
    // has its name cut by the ten characters of "attribute." and becomes attributes["username"] =
    // "shared".
    auto eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 3);
    if (name.rfind("attribute.", 0) == 0) attributes[name.substr(10)] = value;
    if (name == "label") labels.push_back(value);
    if (name == "secret") secrets.push_back(value);
  }
  const std::map<std::string, std::string> expected = {{"service", std::string(build::signin_service)},
                                                       {"username", "shared"},
                                                       {"target", "default"},
                                                       {"application", "kolmi-shared-signin"}};
  // Compares whole maps, so an attribute too many fails just as a missing one does.
  EXPECT_EQ(attributes, expected);
  ASSERT_EQ(labels.size(), 1u) << "a store keeps exactly one item";
  // rfind with position 0 matches only at the start. What follows the opening parenthesis is left
  // open.
  EXPECT_EQ(labels[0].rfind("shared@" + std::string(build::signin_service) + ":default (", 0), 0u) << labels[0];
  EXPECT_EQ(secrets, std::vector<std::string>{"two"});
}

// Covers text that is no JSON, a record whose "v" is 2, and an empty secret. All three load as
// NoRecord rather than as a StoreFailure, and the lookup afterwards shows that loading does not
// delete what it cannot read.
TEST_F(VaultTest, UnreadableTextIsNoRecordAndStaysStored) {
  for (const std::string text : {"garbage", "{\"v\":2,\"user_id\":\"u\",\"refresh_token\":\"abcdefghijklmnop\"}", ""}) {
    ASSERT_TRUE(vault_store(ids, text));
    EXPECT_TRUE(std::holds_alternative<NoRecord>(load_shared_record(ids))) << text;
    EXPECT_EQ(secret_tool_lookup(ids), text);
  }
}

TEST_F(VaultTest, AnItemWithoutTargetInTheDefaultCollectionIsTheEntry) {
  auto record = make_shared_record("user-1", kToken);
  // The last argument of create_item says whether the item gets the target attribute. Without it
  // the load has to reach the item through its fallback search.
  create_item(ids, shared_record_json(*record), false);
  EXPECT_EQ(std::get<SharedRecord>(load_shared_record(ids)), *record);
  ASSERT_TRUE(vault_store(ids, "replaced"));
  EXPECT_EQ(secret_tool_lookup(ids), "replaced") << "the store replaced that item rather than adding one";
  ASSERT_TRUE(vault_forget(ids));
  EXPECT_TRUE(secret_tool_lookup(ids).empty());
}

// Two writers that stored at once leave two items; loading refuses them, a store or a
// forget replaces them all.
TEST_F(VaultTest, TwoItemsWithAllThreeAttributesAreReplacedByAStoreOrAForget) {
  // Both items carry the target, so the full attribute search finds two and sets `ambiguous`. That
  // flag separates this case from the one where only the fallback finds two.
  create_item(ids, "first", true);
  create_item(ids, "second", true);
  auto loaded = load_shared_record(ids);
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(loaded));
  EXPECT_TRUE(std::get<StoreFailure>(loaded).ambiguous);
  ASSERT_TRUE(vault_store(ids, "third"));
  EXPECT_EQ(secret_tool_lookup(ids), "third");
  EXPECT_EQ(testing::count_items(ids), 1);

  create_item(ids, "fourth", true);
  ASSERT_TRUE(vault_forget(ids));
  EXPECT_EQ(testing::count_items(ids), 0);
}

// Without a target they may be another program's: nothing is replaced or deleted.
TEST_F(VaultTest, TwoItemsThatOnlyTheFallbackFindsStayAStoreFailure) {
  // The same two items without a target: `ambiguous` stays false, store and forget both fail, and
  // the count of 2 shows that neither touched anything.
  create_item(ids, "first", false);
  create_item(ids, "second", false);
  auto loaded = load_shared_record(ids);
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(loaded));
  EXPECT_FALSE(std::get<StoreFailure>(loaded).ambiguous);
  EXPECT_FALSE(vault_store(ids, "third"));
  EXPECT_FALSE(vault_forget(ids));
  EXPECT_EQ(testing::count_items(ids), 2);
}

// The byte FF never occurs in UTF-8. Such a secret is a failure with a message, unlike readable
// text that is merely no valid record, which gives NoRecord.
TEST_F(VaultTest, ASecretThatIsNotUtf8IsAStoreFailure) {
  create_item(ids, "{\"v\":1,\"user_id\":\"\xFF\"}", true);
  auto loaded = load_shared_record(ids);
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(loaded));
  EXPECT_FALSE(std::get<StoreFailure>(loaded).text.empty());
}

// Runs the peer program on a private bus that has no Secret Service, one process per command. It
// is a plain TEST, so it does not need the sandbox variable that VaultTest checks.
TEST(VaultWithoutServiceTest, EveryOperationFailsAsAStoreFailure) {
  testing::TempDir temp;
  const auto config = testing::bus_without_secrets(temp.path());
  for (auto [command, word] : {std::pair{"load", "store-failure"}, {"forget", "failed"}}) {
    auto finished = run({"dbus-run-session", "--config-file=" + config.string(), "--", KOLMI_SIGNIN_PEER, command});
    EXPECT_EQ(finished.output, std::string(word) + "\n") << command;
  }
  auto stored = run({"dbus-run-session", "--config-file=" + config.string(), "--", KOLMI_SIGNIN_PEER, "store", "user-1", kToken});
  EXPECT_EQ(stored.output, "failed\n");
}

}  // namespace
}  // namespace kolmi::shared_signin
