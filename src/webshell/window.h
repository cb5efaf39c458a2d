// A handle to one window and its single web view, usable from any thread: each operation
// runs on the main thread (at once there, queued and awaited elsewhere).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "base/expected.h"
#include "webshell/unique_function.h"

namespace kolmi::webshell {

struct WindowCore;

enum class WindowEvent { FocusGained };

// Success or the error text of a window operation.
using Result = kolmi::Expected<void, std::string>;

class Window {
 public:
  explicit Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

  // The window's label, which is also its web view's label.
  const std::string& label() const;

  Result show() const;
  Result focus() const;
  Result close() const;
  Result center() const;
  Result maximize() const;
  Result unmaximize() const;
  Result set_fullscreen(bool on) const;
  Result set_decorations(bool on) const;
  Result set_inner_size(double width, double height) const;

  // WebKit's address of the web view, which moves to a load's target when the load starts.
  kolmi::Expected<std::string, std::string> current_url() const;
  // The address of the document on screen, the one that can call now.
  kolmi::Expected<std::string, std::string> shown_url() const;
  Result navigate(const std::string& address) const;
  // Removes every kind of website data of the shared web context. On the main thread the
  // answer comes to `done` later; elsewhere the blocking form waits for it.
  void clear_browsing_data(UniqueFunction<void(Result)> done) const;
  Result clear_browsing_data() const;

  // Queues an operation on the platform web view; queued operations run in order on the
  // main thread. False when it cannot be queued (window closed or loop ended).
  bool with_webview(UniqueFunction<void(WebKitWebView*)> operation) const;

  // Listeners run on the main thread and live as long as the window.
  bool on_event(std::function<void(WindowEvent)> listener) const;

  bool operator==(const Window& other) const { return core_ == other.core_; }

 private:
  template <class R, class F>
  kolmi::Expected<R, std::string> on_main(F operation) const;

  std::shared_ptr<WindowCore> core_;
};

}  // namespace kolmi::webshell
