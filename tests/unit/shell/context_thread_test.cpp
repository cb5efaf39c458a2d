// The configuration thread: builds the context with its large stack, or says why it could not start.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "shell/start/context_thread.h"

namespace kolmi::shell {
namespace {

TEST(ContextThread, BuildsTheContext) {
  auto built = build_context_on_thread(config::embedded_assets());
  ASSERT_TRUE(built.has_value()) << built.error().message;
  EXPECT_EQ(built->package.name, "Kolmi-inbox");
  EXPECT_TRUE(built->assets.find("/index.html").has_value());
}

TEST(ContextThread, ReportsAThreadThatCannotGetItsStack) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0u);
  const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  config::EmbeddedAssets assets = config::embedded_assets();
  // Room for small allocations, not for an 8 MiB stack.
  rlimit tight = saved;
  tight.rlim_cur = in_use + 2 * 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  auto built = build_context_on_thread(std::move(assets));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind, ContextFailure::Kind::ThreadNotStarted);
  EXPECT_TRUE(built.error().message.starts_with("unable to create thread with 8MiB stack: ")) << built.error().message;
}

}  // namespace
}  // namespace kolmi::shell
