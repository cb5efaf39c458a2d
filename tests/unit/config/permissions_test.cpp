/*
 * Pins down the built-in permission data and the table resolved from it. The catalogue maps
 * manifest keys to permissions and default sets; resolve_capability follows a capability's
 * references through those sets and writes a list of grants under each command key. The first
 * tests check the catalogue itself, the ResolvedTable fixture checks the table made from the real
 * capability, and the last tests use a tiny hand-made catalogue for looping sets and broken data.
 * Exact counts are part of the checks, so adding a command means changing the numbers here as
 * well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/permission_catalogue.h"
#include "config/resolved_permissions.h"
#include "kolmi/build_settings.h"

namespace kolmi::config {
namespace {

std::string str(std::string_view text) { return std::string{text}; }

TEST(PermissionCatalogue, ManifestsAndCounts) {
  struct Row {
    std::string key;
    std::size_t permissions;
    // Nothing means that the manifest has no default set at all, which differs from a set without
    // references.
    std::optional<std::size_t> default_references;
  };
  // Keys in byte order, as the catalogue holds them.
  const std::vector<Row> expected = {
      {"__app-acl__", 40, std::nullopt},
      {"core", 0, 9},
      {"core:app", 30, 8},
      {"core:event", 8, 4},
      {"core:image", 10, 5},
      {"core:menu", 44, 22},
      {"core:path", 16, 8},
      {"core:resources", 2, 1},
      {"core:tray", 24, 12},
      {"core:webview", 36, 4},
      {"core:window", 156, 28},
  };
  const auto catalogue = build_permission_catalogue();
  // Has to stop the test on a mismatch, because row moves along with the catalogue and would run
  // past the end of expected.
  ASSERT_EQ(catalogue.size(), expected.size());
  std::size_t total = 0;
  auto row = expected.begin();
  for (const auto& [key, manifest] : catalogue) {
    SCOPED_TRACE(key);
    EXPECT_EQ(key, row->key);
    EXPECT_EQ(manifest.permissions.size(), row->permissions);
    // Fatal as well, since the expected count is dereferenced below whenever the manifest has a
    // default set.
    ASSERT_EQ(manifest.default_set.has_value(), row->default_references.has_value());
    if (manifest.default_set) {
      EXPECT_EQ(manifest.default_set->identifier, "default");
      EXPECT_EQ(manifest.default_set->description, "");
      EXPECT_EQ(manifest.default_set->permissions.size(), *row->default_references);
    }
    EXPECT_TRUE(manifest.named_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    total += manifest.permissions.size();
    ++row;
  }
  // An allow and a deny permission for each command, so 366 permissions stand for 183 commands,
  // counted manifest by manifest.
  EXPECT_EQ(total, 366u);
}

// Each command has exactly an allow and a deny permission, each naming it alone.
TEST(PermissionCatalogue, EveryCommandHasAnAllowAndADenyPermission) {
  const auto catalogue = build_permission_catalogue();
  for (const auto& [key, manifest] : catalogue) {
    std::set<std::string> allowed;
    std::set<std::string> denied;
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(permission.identifier, id);
      EXPECT_FALSE(permission.description || permission.scope_allowed || permission.scope_denied ||
                   permission.platforms || permission.version);
      // Whatever does not start with "allow-" is taken for a denial here; the assertion below then
      // rules out any third kind of name.
      const bool allow = id.starts_with("allow-");
      const auto& named = allow ? permission.commands_allowed : permission.commands_denied;
      const auto& other = allow ? permission.commands_denied : permission.commands_allowed;
      ASSERT_TRUE(allow || id.starts_with("deny-"));
      // Fatal because named[0] is read in the lines that follow.
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      // The id is rebuilt from the command and not the other way round, since ids write
      // underscores as dashes: set_size gives allow-set-size, from which the original spelling
      // could not be told.
      EXPECT_EQ(id, allow ? allow_permission_id(named[0]) : deny_permission_id(named[0]));
      (allow ? allowed : denied).insert(named[0]);
    }
    EXPECT_EQ(allowed, denied) << key;
    // The sets drop repeats, so two allow permissions for one command would make this product too
    // small. The 30 permissions of core:app, for example, have to come from 15 commands.
    EXPECT_EQ(allowed.size() * 2, manifest.permissions.size()) << key;
  }

  // Spelled out as literals, so these checks do not lean on the id helpers used in the loop above.
  const auto& own = catalogue.at("__app-acl__").permissions;
  EXPECT_EQ(own.at("allow-kolmi-signin-forget-here").commands_allowed,
            std::vector<std::string>{"kolmi_signin_forget_here"});
  EXPECT_EQ(own.at("deny-kolmi-signin-forget-here").commands_denied,
            std::vector<std::string>{"kolmi_signin_forget_here"});
  EXPECT_EQ(catalogue.at("core:window").permissions.at("allow-set-size").commands_allowed,
            std::vector<std::string>{"set_size"});
}

TEST(PermissionCatalogue, DefaultSetsReferToAllowPermissionsOnly) {
  const auto catalogue = build_permission_catalogue();
  const auto& umbrella = catalogue.at("core").default_set->permissions;
  EXPECT_EQ(umbrella, (std::vector<std::string>{
                          "core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (const auto& reference : umbrella) {
    // Cuts at the last colon, because manifest keys contain one themselves: "core:path:default"
    // gives "core:path", where the first colon would give just "core".
    const auto& manifest = catalogue.at(reference.substr(0, reference.rfind(':')));
    for (const auto& id : manifest.default_set->permissions) {
      SCOPED_TRACE(reference + " " + id);
      EXPECT_TRUE(id.starts_with("allow-"));
      EXPECT_TRUE(manifest.permissions.contains(id));
    }
  }
  // Stored order, which is not key order.
  const auto& app = catalogue.at("core:app").default_set->permissions;
  EXPECT_EQ(std::vector<std::string>(app.begin(), app.begin() + 2),
            (std::vector<std::string>{"allow-version", "allow-name"}));
}

// Resolves the real capability once for the suite and hands the table out as const, so one test
// cannot change what the next one sees.
class ResolvedTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto resolved = resolve_capability(build_permission_catalogue(), shell_capability());
    ASSERT_TRUE(resolved) << resolved.error();
    table_ = new ResolvedPermissions(std::move(*resolved));
  }
  static void TearDownTestSuite() { delete table_; }
  static const ResolvedPermissions& table() { return *table_; }

 private:
  static inline ResolvedPermissions* table_ = nullptr;
};

TEST_F(ResolvedTable, KeysPerFacility) {
  std::map<std::string, std::size_t> per_facility;
  for (const auto& [key, grants] : table().allowed_commands) {
    // Keys of own commands are the bare command name, while core commands are written as
    // plugin:facility|command.
    if (!key.starts_with("plugin:")) {
      ++per_facility["own"];
      continue;
    }
    ASSERT_NE(key.find('|'), std::string::npos) << key;
    // Skips the seven characters of "plugin:" and stops before the bar. In "plugin:window|title"
    // the bar is at 13, so six characters are taken: "window".
    ++per_facility[key.substr(7, key.find('|') - 7)];
  }
  // The core counts equal the default-set sizes in ManifestsAndCounts, and 20 is half of the 40
  // own permissions, the allow half. Together they make the 112 keys checked next.
  EXPECT_EQ(per_facility, (std::map<std::string, std::size_t>{{"own", 20},
                                                              {"app", 8},
                                                              {"event", 4},
                                                              {"image", 5},
                                                              {"menu", 22},
                                                              {"path", 8},
                                                              {"resources", 1},
                                                              {"tray", 12},
                                                              {"webview", 4},
                                                              {"window", 28}}));
  EXPECT_EQ(table().allowed_commands.size(), 112u);
  for (auto command : own_commands()) EXPECT_TRUE(table().allowed_commands.contains(command));
}

TEST_F(ResolvedTable, GrantsOnlyQueriesAndTheTwoInternalToggles) {
  for (const auto& key :
       {"plugin:window|title", "plugin:window|is_maximized",
        "plugin:window|internal_toggle_maximize", "plugin:webview|internal_toggle_devtools",
        "plugin:event|emit_to", "plugin:app|framework_version", "plugin:path|resolve_directory"}) {
    EXPECT_TRUE(table().allowed_commands.contains(key)) << key;
  }
  // Held by the catalogue, never granted: changing windows goes through the own commands.
  for (const auto& key : {"plugin:window|set_size", "plugin:window|close", "plugin:window|create",
                          "plugin:window|show", "plugin:webview|create_webview_window",
                          "plugin:webview|clear_all_browsing_data", "plugin:app|hide", "set_size",
                          "plugin:core:window|title"}) {
    // The last two names are misspelled keys: a command without its facility, and a manifest key
    // that kept its "core:".
    EXPECT_FALSE(table().allowed_commands.contains(key)) << key;
  }
  for (const auto& [key, grants] : table().allowed_commands) {
    if (key.starts_with("plugin:window|") || key.starts_with("plugin:webview|")) {
      // The bar is part of the search text, so only command names that begin with "set_" count,
      // not names with it further in.
      EXPECT_EQ(key.find("|set_"), std::string::npos) << key;
    }
  }
}

TEST_F(ResolvedTable, EveryKeyHasTheFourGrantsInOrder) {
  const std::vector<std::string> remote = {str(build::web_origin), str(build::second_origin),
                                           "https://*." + str(build::platform_domain)};
  const std::vector<std::string> windows = {"main", "kolmi-battle-*", "private-*"};
  // The entry whose parsed remote patterns the other entries have to share.
  const auto& first = table().allowed_commands.begin()->second;
  for (const auto& [key, grants] : table().allowed_commands) {
    SCOPED_TRACE(key);
    // Fatal because the four grants are read by index below.
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_TRUE(grants[0].context.is_local());
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& grant = grants[i];
      if (i > 0) {
        ASSERT_NE(grant.context.remote(), nullptr);
        // Shifted by one because grant 0 is the local one: grant 1 belongs to remote[0].
        EXPECT_EQ(grant.context.remote()->text, remote[i - 1]);
        // Parsed once for the whole table.
        EXPECT_EQ(grant.context.remote()->pattern, first[i].context.remote()->pattern);
      }
      std::vector<std::string> labels;
      for (const auto& pattern : grant.window_patterns) labels.push_back(pattern.text());
      EXPECT_EQ(labels, windows);
      // Without web-view patterns only the window label can fit a grant, which the admission tests
      // rely on.
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope_id.has_value());
    }
  }
  EXPECT_TRUE(table().own_commands_need_grant);
  EXPECT_TRUE(table().denied_commands.empty());
  EXPECT_TRUE(table().command_scopes.empty());
  EXPECT_TRUE(table().global_scopes.empty());
}

// A small catalogue whose sets refer to each other and to themselves.
PermissionCatalogue tiny_catalogue() {
  PermissionCatalogue catalogue;
  auto& manifest = catalogue["core:demo"];
  for (auto command : {"ping", "pong", "poke"}) {
    Permission allow;
    allow.identifier = allow_permission_id(command);
    allow.commands_allowed = {command};
    manifest.permissions[allow.identifier] = allow;
  }
  // Limited to Windows, so the resolver is expected to leave "poke" out although the default set
  // names it.
  manifest.permissions["allow-poke"].platforms = std::vector{TargetPlatform::Windows};
  // References without a colon are looked up in the same manifest, whether they name a permission
  // or a set.
  manifest.default_set = PermissionSet{"default", "", {"allow-ping", "loop", "allow-poke"}};
  // The set contains itself, this time by its full name. A resolver that did not remember the sets
  // it had visited would never finish.
  manifest.named_sets["loop"] = PermissionSet{"loop", "", {"allow-pong", "core:demo:loop"}};
  return catalogue;
}

Capability tiny_capability() {
  // One reference, one window and no remote origin, so each broken case below adds the only fault
  // in it.
  return Capability{.local = true,
                    .remote_origins = {},
                    .windows = {"main"},
                    .webviews = {},
                    .permissions = {"core:demo:default"}};
}

TEST(ResolveCapability, FollowsSetsOnceAndSkipsOtherPlatforms) {
  auto resolved = resolve_capability(tiny_catalogue(), tiny_capability());
  ASSERT_TRUE(resolved) << resolved.error();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : resolved->allowed_commands) keys.push_back(key);
  // The default set gives ping, then leads to "loop", which gives pong and is not entered again;
  // poke falls away by platform. The keys drop the "core:" of the manifest name.
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:demo|ping", "plugin:demo|pong"}));
}

TEST(ResolveCapability, BrokenBuiltInDataIsAnError) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(PermissionCatalogue&, Capability&);
    const char* message_part;
  };
  // Each case breaks one thing, and the error has to quote the offending text. "allow-ping" does
  // exist in core:demo, but without a prefix a capability's reference means an own permission, and
  // this catalogue has no manifest for those.
  const Case cases[] = {
      {"unknown reference", [](auto&, auto& c) { c.permissions.push_back("core:demo:allow-nope"); },
       "core:demo:allow-nope"},
      {"unknown manifest", [](auto&, auto& c) { c.permissions.push_back("core:gone:default"); },
       "core:gone:default"},
      {"bare reference to an own permission that is absent",
       [](auto&, auto& c) { c.permissions.push_back("allow-ping"); }, "allow-ping"},
      {"label glob the matcher lacks", [](auto&, auto& c) { c.windows.push_back("ma?n"); }, "ma?n"},
      {"remote pattern", [](auto&, auto& c) { c.remote_origins.push_back("https://(a|b).x"); },
       "https://(a|b).x"},
      {"scoped permission",
       [](auto& k, auto&) {
         // The permission is reached through the default set and is valid but for its scope. The
         // scope has to be reported, not dropped, since dropping it would widen the grant.
         k["core:demo"].permissions["allow-ping"].scope_allowed = std::vector<nlohmann::json>{"x"};
       },
       "allow-ping"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are built anew for each case, so one case's damage does not reach the next.
    auto catalogue = tiny_catalogue();
    auto capability = tiny_capability();
    c.spoil(catalogue, capability);
    auto resolved = resolve_capability(catalogue, capability);
    ASSERT_FALSE(resolved);
    EXPECT_NE(resolved.error().find(c.message_part), std::string::npos) << resolved.error();
  }
}

}  // namespace
}  // namespace kolmi::config
