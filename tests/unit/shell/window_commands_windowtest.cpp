// The window command on real windows: what it answers when the window operations fail.
// The operations fail only once the window is gone, and then all of them at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/commands/window_ctl.h"
#include "webshell/app.h"
#include "webshell/main_thread.h"
#include "webshell/task_runtime.h"

namespace kolmi::shell {
namespace {

using webshell::App;
using webshell::AppBuilder;
using webshell::AppSettings;
using webshell::Window;
using webshell::WindowBuilder;
using webshell::WindowUrl;

// Both variables need only be set; their values are not examined.
bool in_sandbox() { return std::getenv("DISPLAY") && std::getenv("KOLMI_TEST_SANDBOX"); }

// A success without a value prints as "null". Errors are given as plain text, without JSON quotes.
std::string answer_text(const webshell::Reply& reply) { return reply ? reply->dump() : reply.error(); }

AppSettings page_settings() {
  AppSettings settings;
  settings.info = {"Window command test", "1.0.0", "example.kolmi.windowtest"};
  // The returned span points into this string, so it must outlive the function and the asset
  // callback. Any requested path gets the same page.
  static const std::string page = "<p>page</p>";
  settings.assets = [](std::string_view) -> std::optional<std::span<const std::uint8_t>> {
    return std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  };
  return settings;
}

TEST(WindowCommand, AWindowThatIsGoneAnswersTheFailedStep) {
  if (!in_sandbox()) GTEST_SKIP() << "needs the e2e sandbox";
  std::mutex mutex;
  std::vector<std::string> seen;
  AppBuilder builder;
  builder.setup([&](App& app) -> Expected<void, std::string> {
    auto gone = app.build_window(WindowBuilder("gone", WindowUrl::app_page("page.html")));
    auto keeper = app.build_window(WindowBuilder("keeper", WindowUrl::app_page("page.html")));
    if (!gone || !keeper) return Unexpected(std::string("windows not built"));
    // The task outlives the setup function, so the app and both windows are captured by value. The
    // mutex and the result list are taken by reference, as they belong to the test body, which is
    // waiting in run.
    webshell::spawn_task([&, app, gone = *gone, keeper = *keeper] {
      std::vector<std::string> answers;
      answers.push_back(answer_text(kolmi_window_ctl(keeper, "size", 640, 480)));
      answers.push_back(answer_text(kolmi_window_ctl(gone, "close", std::nullopt, std::nullopt)));
      // Close can answer before the window has disappeared, so the task polls for that. After ten
      // seconds it carries on regardless, and a window that is still open then shows up as wrong
      // answers, not as a hang.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (app.window("gone") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // The last op is unknown and must be reported as such even on a closed window, so the name
      // is checked separately from the window's state.
      for (const char* op : {"size", "front", "close", "framed", "frameless", "maximize", "fullscreen", "other"}) {
        answers.push_back(std::string(op) + ": " + answer_text(kolmi_window_ctl(gone, op, std::nullopt, std::nullopt)));
      }
      {
        // The answers are stored before the exit is requested, so they are in place when run
        // returns.
        std::lock_guard lock(mutex);
        seen = std::move(answers);
      }
      app.exit(0);
    });
    return {};
  });
  // Running consumes the builder and blocks until the task calls exit.
  auto code = std::move(builder).run(page_settings());
  ASSERT_TRUE(code.has_value()) << code.error();
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"null", "null", "size: window is closed", "front: window is closed",
                                            "close: window is closed", "framed: window is closed",
                                            "frameless: window is closed", "maximize: window is closed",
                                            "fullscreen: window is closed", "other: kolmi_window_ctl: unknown op"}));
}

}  // namespace
}  // namespace kolmi::shell
