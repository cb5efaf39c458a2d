// Everything a window is built with. Unset settings keep the framework's defaults.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolmi::webshell {

// What a window's web view opens: an outside address, or a page of the embedded assets.
struct WindowUrl {
  enum class Kind { External, AppPage };
  Kind kind;
  std::string value;

  static WindowUrl external(std::string address) { return {Kind::External, std::move(address)}; }
  // A path of the embedded assets, such as "index.html".
  static WindowUrl app_page(std::string path) { return {Kind::AppPage, std::move(path)}; }
};

// Sizes are logical pixels, as GTK counts them before the monitor's scale factor.
struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct WindowSettings {
  std::string label;
  WindowUrl url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  // Run in the top frame only, at document start, before the page's own scripts, in order.
  std::vector<std::string> initialization_scripts;
  // Drags of local files go to the page as webshell://drag-* events; off, every drag is
  // left to the web view and the page's own drop handling.
  bool file_drop_handler = true;
};

class WindowBuilder {
 public:
  WindowBuilder(std::string label, WindowUrl url) {
    settings_.label = std::move(label);
    settings_.url = std::move(url);
  }
  WindowBuilder& title(std::string title) {
    settings_.title = std::move(title);
    return *this;
  }
  WindowBuilder& inner_size(double width, double height) {
    settings_.inner_size = {width, height};
    return *this;
  }
  WindowBuilder& min_inner_size(double width, double height) {
    settings_.min_inner_size = LogicalSize{width, height};
    return *this;
  }
  WindowBuilder& maximized(bool on) {
    settings_.maximized = on;
    return *this;
  }
  WindowBuilder& visible(bool on) {
    settings_.visible = on;
    return *this;
  }
  WindowBuilder& focused(bool on) {
    settings_.focused = on;
    return *this;
  }
  WindowBuilder& initialization_script(std::string script) {
    settings_.initialization_scripts.push_back(std::move(script));
    return *this;
  }
  WindowBuilder& file_drop_handler(bool on) {
    settings_.file_drop_handler = on;
    return *this;
  }

  const WindowSettings& settings() const& { return settings_; }
  WindowSettings settings() && { return std::move(settings_); }

 private:
  WindowSettings settings_{};
};

}  // namespace kolmi::webshell
