// The sizes pages ask a window to take: 1280 x 800 unless given, held within a range.
#pragma once

#include <algorithm>
#include <optional>

namespace kolmi::shell {

// Logical pixels; fractions stay (the framework scales them by the monitor's factor).
struct WindowSize {
  double width = 0;
  double height = 0;
};

struct WindowSizeRange {
  WindowSize smallest;
  WindowSize largest;
};

// What the window control's "size" restores a window to.
inline constexpr WindowSizeRange kRestoredSizeRange{{320, 240}, {7680, 4320}};
// A further window's first size.
inline constexpr WindowSizeRange kFurtherWindowSizeRange{{480, 360}, {7680, 4320}};

inline WindowSize clamped_window_size(std::optional<double> width, std::optional<double> height,
                                      const WindowSizeRange& range) {
  return {std::clamp(width.value_or(1280.0), range.smallest.width, range.largest.width),
          std::clamp(height.value_or(800.0), range.smallest.height, range.largest.height)};
}

}  // namespace kolmi::shell
