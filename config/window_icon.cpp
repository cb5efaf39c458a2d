#include "config/window_icon.h"

#include <array>

namespace kolmi::config {
namespace {

// The icon is drawn at compile time: a pale closed envelope on a dark-teal rounded
// square, with a lime dot at the envelope's upper right corner. Each pixel averages
// 4 x 4 samples so the edges are smooth.

struct Colour {
  double r, g, b;
};
constexpr Colour teal{15, 76, 84};
constexpr Colour fold{40, 112, 118};
constexpr Colour paper{236, 244, 238};
constexpr Colour lime{181, 230, 29};

constexpr double square(double v) { return v * v; }

constexpr bool in_rounded_square(double x, double y) {
  constexpr double size = 32, radius = 6.5;
  const double cx = x < radius ? radius : (x > size - radius ? size - radius : x);
  const double cy = y < radius ? radius : (y > size - radius ? size - radius : y);
  return square(x - cx) + square(y - cy) <= square(radius);
}

// Squared distance from (x, y) to the segment (ax, ay)-(bx, by).
constexpr double segment_distance2(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return square(x - (ax + t * dx)) + square(y - (ay + t * dy));
}

constexpr Colour sample(double x, double y) {
  constexpr double left = 6.5, right = 25.5, top = 10, bottom = 23.5, apex_x = 16, apex_y = 18;
  if (square(x - 24.5) + square(y - 10) <= square(3.4)) return lime;
  if (square(x - 24.5) + square(y - 10) <= square(4.6)) return teal;
  if (x >= left && x <= right && y >= top && y <= bottom) {
    const double line = square(0.8);
    if (segment_distance2(x, y, left, top, apex_x, apex_y) <= line ||
        segment_distance2(x, y, right, top, apex_x, apex_y) <= line) {
      return fold;
    }
    return paper;
  }
  return teal;
}

constexpr std::array<std::uint8_t, window_icon_size * window_icon_size * 4> draw() {
  std::array<std::uint8_t, window_icon_size * window_icon_size * 4> pixels{};
  constexpr int grid = 4;
  for (int py = 0; py < window_icon_size; ++py) {
    for (int px = 0; px < window_icon_size; ++px) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          const double x = px + (sx + 0.5) / grid, y = py + (sy + 0.5) / grid;
          if (!in_rounded_square(x, y)) continue;
          const Colour c = sample(x, y);
          r += c.r, g += c.g, b += c.b;
          ++covered;
        }
      }
      const std::size_t at = static_cast<std::size_t>(py * window_icon_size + px) * 4;
      if (covered == 0) continue;
      pixels[at] = static_cast<std::uint8_t>(r / covered + 0.5);
      pixels[at + 1] = static_cast<std::uint8_t>(g / covered + 0.5);
      pixels[at + 2] = static_cast<std::uint8_t>(b / covered + 0.5);
      pixels[at + 3] = static_cast<std::uint8_t>(255.0 * covered / (grid * grid) + 0.5);
    }
  }
  return pixels;
}

constexpr auto icon_pixels = draw();

}  // namespace

std::span<const std::uint8_t, window_icon_size * window_icon_size * 4> default_window_icon() { return icon_pixels; }

}  // namespace kolmi::config
