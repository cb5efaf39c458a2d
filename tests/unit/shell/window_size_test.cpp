/*
 * Runs a table of requested sizes through clamped_window_size and compares both dimensions exactly
 * with the expected ones. Each row points at the range it is held to, so one loop covers both
 * ranges.
 */
#include "shell/commands/window_size.h"

#include <gtest/gtest.h>

#include <optional>

namespace kolmi::shell {
namespace {

struct SizeCase {
  const WindowSizeRange* range;
  std::optional<double> width;
  std::optional<double> height;
  WindowSize expected;
};

TEST(WindowSize, DefaultsAndHoldsEachRange) {
  // The dimensions are independent: an absent one takes its default, 1280 or 800, while the other
  // is clamped. The minimums differ, so 100 by 100 gives 320 by 240 in one range and 480 by 360 in
  // the other.
  const SizeCase cases[] = {
      {&kRestoredSizeRange, std::nullopt, std::nullopt, {1280, 800}},
      {&kRestoredSizeRange, 100, 100, {320, 240}},
      {&kRestoredSizeRange, 10000, 5000, {7680, 4320}},
      {&kRestoredSizeRange, 1000.5, std::nullopt, {1000.5, 800}},
      {&kRestoredSizeRange, 320, 240, {320, 240}},
      {&kFurtherWindowSizeRange, std::nullopt, std::nullopt, {1280, 800}},
      {&kFurtherWindowSizeRange, 100, 100, {480, 360}},
      {&kFurtherWindowSizeRange, 400, 300, {480, 360}},
      {&kFurtherWindowSizeRange, 10000, 5000, {7680, 4320}},
      {&kFurtherWindowSizeRange, std::nullopt, 360.25, {1280, 360.25}},
  };
  for (const SizeCase& c : cases) {
    const WindowSize size = clamped_window_size(c.width, c.height, *c.range);
    EXPECT_EQ(size.width, c.expected.width) << c.width.value_or(-1);
    EXPECT_EQ(size.height, c.expected.height) << c.height.value_or(-1);
  }
}

}  // namespace
}  // namespace kolmi::shell
