// Internal state behind the App and Window handles. Main-thread members are marked;
// everything else is guarded by its own lock or fixed after start.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "base/glib_handle.h"
#include "webshell/admission.h"
#include "webshell/app.h"
#include "webshell/call.h"
#include "webshell/signal.h"

namespace kolmi::webshell {

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct WindowCore {
  WindowCore(std::string window_label, std::weak_ptr<AppCore> owner)
      : label(std::move(window_label)), app(std::move(owner)) {}
  WindowCore(const WindowCore&) = delete;
  WindowCore& operator=(const WindowCore&) = delete;
  // A handle held by a task may be the last one; the toolkit is only touched on the main thread.
  ~WindowCore();

  const std::string label;
  const std::weak_ptr<AppCore> app;

  // Main thread only.
  GObjectPtr<GtkWindow> window;
  GObjectPtr<WebKitWebView> web_view;
  bool alive = false;
  std::vector<std::function<void(WindowEvent)>> listeners;
  std::vector<SignalConnection> connections;
  // The inner size last asked for, until a centring has used it: the window manager may
  // not have applied it yet, so the window's own geometry can still be the old one.
  std::optional<LogicalSize> requested_inner_size;
  // A centring that follows the window's next configurations until it has that size and
  // its frame sits in the middle.
  struct PendingCentre {
    int width = 0;
    int height = 0;
    int configurations = 0;
    gint64 until = 0;  // monotonic microseconds
    SignalConnection connection;
  };
  std::unique_ptr<PendingCentre> pending_centre;
  // The page channel: the key only this web view's top frame holds, and its admission.
  std::string channel_key;
  std::unique_ptr<PageAdmission> admission;
  // The current document's event listeners: event name to listener ids.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> page_listeners;
};

struct AppCore {
  explicit AppCore(AppSettings app_settings) : settings(std::move(app_settings)) {}
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  ~AppCore();

  const AppSettings settings;
  InvokeHandler invoke_handler;

  // Main thread only.
  std::unique_ptr<GMainLoop, MainLoopUnref> loop;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<GdkPixbuf> default_icon;
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows;
  int exit_code = 0;
  std::optional<std::string> setup_error;

  std::mutex state_mutex;
  std::map<std::type_index, std::shared_ptr<void>> states;

  void quit(int code);
  kolmi::Expected<Window, std::string> build_window(WindowSettings settings,
                                                    const std::shared_ptr<AppCore>& self);
  void forget_window(const std::string& label);
  // Sends a page event to every listening web view, or only to the one labelled `target`.
  void deliver_event(const std::optional<std::string>& target, const std::string& event,
                     const nlohmann::ordered_json& payload);
};

}  // namespace kolmi::webshell
