// The default window icon: 32 x 32 pixels, 8-bit RGBA, rows top to bottom, in static data.
#pragma once

#include <cstdint>
#include <span>

namespace kolmi::config {

inline constexpr int window_icon_size = 32;

std::span<const std::uint8_t, window_icon_size * window_icon_size * 4> default_window_icon();

}  // namespace kolmi::config
