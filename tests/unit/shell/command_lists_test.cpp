// The command names are written in four places: admission's table (from the catalogue), the
// shell's dispatch, the sign-in commands and the framework's core tables. Each lives in its
// own library, and the catalogue may not look up at the others, so this is where they meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_catalogue.h"
#include "config/resolved_permissions.h"
#include "shell/commands/invoke_handler.h"
#include "webshell/core_commands.h"

namespace kolmi {
namespace {

constexpr std::string_view kCorePrefix = "plugin:";

// Admitted, yet no body answers them: the page gets "Command {} not found".
const std::set<std::string_view> kAdmittedWithoutBody = {"rilo_devtools", "rilo_private_window",
                                                         "rilo_set_options"};

class CommandLists : public testing::Test {
 protected:
  void SetUp() override {
    auto resolved = config::resolve_capability(config::build_permission_catalogue(), config::shell_capability());
    ASSERT_TRUE(resolved) << resolved.error();
    for (const auto& [name, grants] : resolved->allowed_commands) {
      (name.starts_with(kCorePrefix) ? admitted_core_ : admitted_own_).insert(name);
    }
    for (std::string_view name : shell::handled_command_names()) handled_.emplace_back(name);
  }

  bool admitted(const std::string& name) const {
    return admitted_own_.contains(name) || admitted_core_.contains(name);
  }
  bool handled(const std::string& name) const { return std::ranges::count(handled_, name) > 0; }

  std::set<std::string> admitted_own_;
  std::set<std::string> admitted_core_;
  std::vector<std::string> handled_;
};

TEST_F(CommandLists, EveryAdmittedOwnCommandHasABodyButTheThreeWithout) {
  ASSERT_FALSE(admitted_own_.empty());
  for (const auto& name : admitted_own_) {
    EXPECT_EQ(handled(name), !kAdmittedWithoutBody.contains(name)) << name;
  }
  for (std::string_view name : kAdmittedWithoutBody) EXPECT_TRUE(admitted_own_.contains(std::string(name))) << name;
}

TEST_F(CommandLists, EveryOwnBodyIsAdmittedOnceAndReachesTheHandler) {
  ASSERT_FALSE(handled_.empty());
  for (const auto& name : handled_) {
    EXPECT_TRUE(admitted_own_.contains(name)) << name;
    // The channel hands "plugin:" names to the core commands, never to the handler.
    EXPECT_FALSE(name.starts_with(kCorePrefix)) << name;
    // A second entry of a name could never run.
    EXPECT_EQ(std::ranges::count(handled_, name), 1) << name;
  }
}

TEST_F(CommandLists, EveryGrantedCoreCommandIsAnswered) {
  ASSERT_FALSE(admitted_core_.empty());
  for (const auto& name : admitted_core_) {
    const bool has_body = webshell::find_core_command(name) != nullptr;
    const auto unavailable = webshell::unavailable_answer(name);
    EXPECT_NE(has_body, unavailable.has_value()) << name;
  }
  EXPECT_EQ(webshell::unavailable_answer("plugin:menu|new"),
            "plugin:menu|new: menus are not available in this application");
}

TEST_F(CommandLists, EveryCoreBodyIsGranted) {
  for (auto family : {webshell::app_commands(), webshell::event_commands(), webshell::window_commands(),
                      webshell::webview_commands(), webshell::path_commands()}) {
    for (const auto& command : family) {
      const std::string name(command.name);
      EXPECT_TRUE(admitted_core_.contains(name)) << name;
      EXPECT_EQ(webshell::find_core_command(name), &command) << name;
    }
  }
}

}  // namespace
}  // namespace kolmi
