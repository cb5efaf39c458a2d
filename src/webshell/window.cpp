/*
 * Runs window operations on the GTK main thread against a shared WindowCore. Most go through
 * on_main, which waits for the operation and turns a closed window or an ended loop into an error
 * text. Clearing website data, with_webview and on_event post their work themselves. Centring
 * outlives its call: center_on_monitor moves the window once, then a configure-event handler kept
 * in the core repeats the move until the window settles. set_inner_size leaves its size in the
 * core for the next center() to wait for.
 */
#include "webshell/window.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/answer_on_drop.h"
#include "webshell/app_core.h"
#include "webshell/main_thread.h"
#include "webshell/shown_page.h"
#include "webshell/signal.h"

namespace kolmi::webshell {
namespace {

const std::string closed_text = "window is closed";
const std::string loop_ended_text = "the event loop has ended";

// A window manager may refuse focus to a request without a recent timestamp, so on X11 the server
// is asked for one. An unrealized window has no surface and falls back to GDK_CURRENT_TIME.
guint32 server_time(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
  return GDK_CURRENT_TIME;
}

// Moves the frame, decorations included, to the middle of its monitor's work area, as the
// window is now. False when it is there already.
bool center_now(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // Not realized yet, so there is no frame to measure; GTK is told to centre the window when it
  // places it.
  if (!surface) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return false;
  }
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  if (!monitor) return false;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  // A work area at (0, 27) of 1920 x 1053 and a frame of 800 x 600 give x = 560 and y = 27 + 226 =
  // 253.
  const int x = area.x + (area.width - frame.width) / 2, y = area.y + (area.height - frame.height) / 2;
  if (x == frame.x && y == frame.y) return false;
  gtk_window_move(window, x, y);
  return true;
}

// Leaving fullscreen or maximized, a new size and a new frame (decorations on or off) reach
// the window manager after this call, one configuration at a time; centring on the old
// frame would place the new one off the middle. So the window is centred again as each
// configuration comes, until it has the size asked for and sits in the middle, for a few
// configurations within a second at most (the manager may keep it from that size, and
// later configurations are the user's own).
constexpr int kCentringConfigurations = 8;
// In microseconds, the unit of g_get_monotonic_time().
constexpr gint64 kCentringPeriod = G_USEC_PER_SEC;

void follow_configurations(const std::shared_ptr<WindowCore>& core) {
  // The core owns this connection through pending_centre; a strong pointer in the handler would
  // form a cycle and keep the core alive.
  std::weak_ptr<WindowCore> weak = core;
  core->pending_centre->connection = connect_signal<gboolean(GtkWidget*, GdkEventConfigure*)>(
      core->window.get(), "configure-event", [weak](GtkWidget*, GdkEventConfigure* event) {
        // Handled after the emission, which must not lose its own handler.
        post_to_main([weak, width = event->width, height = event->height] {
          auto w = weak.lock();
          // By the time this runs, the window may have closed or an earlier configuration may have
          // ended the centring.
          if (!w || !w->alive || !w->pending_centre) return;
          WindowCore::PendingCentre& pending = *w->pending_centre;
          if (g_get_monotonic_time() > pending.until) return w->pending_centre.reset();
          const bool moved = center_now(w->window.get());
          const bool sized = width == pending.width && height == pending.height;
          // A move brings another configuration, so only one that has the right size and needed no
          // move ends the wait early. Otherwise the eighth ends it.
          if ((sized && !moved) || ++pending.configurations >= kCentringConfigurations) w->pending_centre.reset();
        });
        return FALSE;
      });
}

void center_on_monitor(const std::shared_ptr<WindowCore>& core) {
  core->pending_centre.reset();
  // Taken out, so a requested size counts for one centring only; a later center() expects the size
  // the window has then.
  const std::optional<LogicalSize> requested = std::exchange(core->requested_inner_size, std::nullopt);
  center_now(core->window.get());
  // Without a surface the position hint set by center_now is enough, and there is nothing to
  // follow.
  if (!gtk_widget_get_window(GTK_WIDGET(core->window.get()))) return;
  int width = 0, height = 0;
  gtk_window_get_size(core->window.get(), &width, &height);
  core->pending_centre = std::make_unique<WindowCore::PendingCentre>();
  // Rounded as in set_inner_size, so that the comparison with the configured size can match.
  core->pending_centre->width = requested ? static_cast<int>(std::lround(requested->width)) : width;
  core->pending_centre->height = requested ? static_cast<int>(std::lround(requested->height)) : height;
  core->pending_centre->until = g_get_monotonic_time() + kCentringPeriod;
  follow_configurations(core);
}

}  // namespace

// The lambda shares ownership of the core, so it stays valid while queued. `alive` is checked when
// the operation runs, not when it is asked for, because the window can close in between.
template <class R, class F>
kolmi::Expected<R, std::string> Window::on_main(F operation) const {
  auto result = run_on_main([core = core_, operation = std::move(operation)]() mutable -> kolmi::Expected<R, std::string> {
    if (!core->alive) return kolmi::Unexpected(closed_text);
    return operation(*core);
  });
  if (!result) return kolmi::Unexpected(loop_ended_text);
  return std::move(*result);
}

// Read on the calling thread with no `alive` check, so it also answers after the window has
// closed. The reference lasts as long as the core.
const std::string& Window::label() const { return core_->label; }

Result Window::show() const {
  return on_main<void>([](WindowCore& w) -> Result {
    gtk_widget_show(GTK_WIDGET(w.window.get()));
    return {};
  });
}

Result Window::focus() const {
  return on_main<void>([](WindowCore& w) -> Result {
    gtk_window_present_with_time(w.window.get(), server_time(w.window.get()));
    gtk_widget_grab_focus(GTK_WIDGET(w.web_view.get()));
    return {};
  });
}

Result Window::close() const {
  return on_main<void>([](WindowCore& w) -> Result {
    // Only requests the close, as the title bar's button does; success does not mean that the
    // window is gone.
    gtk_window_close(w.window.get());
    return {};
  });
}

Result Window::center() const {
  // Captures the shared pointer because following configurations needs a weak one, which the plain
  // reference cannot give.
  return on_main<void>([core = core_](WindowCore&) -> Result {
    center_on_monitor(core);
    return {};
  });
}

Result Window::maximize() const {
  return on_main<void>([](WindowCore& w) -> Result {
    gtk_window_maximize(w.window.get());
    return {};
  });
}

Result Window::unmaximize() const {
  return on_main<void>([](WindowCore& w) -> Result {
    gtk_window_unmaximize(w.window.get());
    return {};
  });
}

Result Window::set_fullscreen(bool on) const {
  return on_main<void>([on](WindowCore& w) -> Result {
    on ? gtk_window_fullscreen(w.window.get()) : gtk_window_unfullscreen(w.window.get());
    return {};
  });
}

Result Window::set_decorations(bool on) const {
  return on_main<void>([on](WindowCore& w) -> Result {
    gtk_window_set_decorated(w.window.get(), on);
    return {};
  });
}

Result Window::set_inner_size(double width, double height) const {
  // NaN passes every comparison here, hence the isfinite checks. The upper bound keeps the rounded
  // values within int.
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > G_MAXINT ||
      height > G_MAXINT) {
    return kolmi::Unexpected(std::string("window size must be at least 1 x 1 logical pixels"));
  }
  return on_main<void>([width, height](WindowCore& w) -> Result {
    gtk_window_resize(w.window.get(), static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    // GTK may still report the old size right after a resize; center() uses this one as its target
    // instead.
    w.requested_inner_size = LogicalSize{width, height};
    return {};
  });
}

kolmi::Expected<std::string, std::string> Window::current_url() const {
  return on_main<std::string>([](WindowCore& w) -> kolmi::Expected<std::string, std::string> {
    const char* address = webkit_web_view_get_uri(w.web_view.get());
    if (!address) return kolmi::Unexpected(std::string("the web view has no address yet"));
    // Copied on the main thread, since WebKit owns the string and may replace it on the next load.
    return std::string(address);
  });
}

kolmi::Expected<std::string, std::string> Window::shown_url() const {
  return on_main<std::string>([](WindowCore& w) -> kolmi::Expected<std::string, std::string> {
    std::optional<std::string> address = shown_address(w.web_view.get());
    if (!address) return kolmi::Unexpected(std::string("the web view shows no page yet"));
    return *address;
  });
}

Result Window::navigate(const std::string& address) const {
  return on_main<void>([address](WindowCore& w) -> Result {
    webkit_web_view_load_uri(w.web_view.get(), address.c_str());
    return {};
  });
}

// If the window is closed, `done` gets the error at once on the main thread, before this returns.
void Window::clear_browsing_data(UniqueFunction<void(Result)> done) const {
  auto start = [core = core_, done = std::move(done)]() mutable {
    if (!core->alive) return done(kolmi::Unexpected(closed_text));
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(core->web_view.get());
    // The C callback carries only a pointer, so `done` moves to the heap and the callback takes
    // ownership back.
    auto* pending = new UniqueFunction<void(Result)>(std::move(done));
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user_data) {
          std::unique_ptr<UniqueFunction<void(Result)>> finish(static_cast<UniqueFunction<void(Result)>*>(user_data));
          GErrorSlot error;
          if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out())) {
            (*finish)(Result{});
          } else {
            (*finish)(kolmi::Unexpected(std::string(error.message())));
          }
        },
        pending);
  };
  if (is_main_thread()) {
    start();
  } else {
    // If the loop has ended, `done` is destroyed without being called; the blocking form relies on
    // its guard for that case.
    post_to_main(std::move(start));
  }
}

Result Window::clear_browsing_data() const {
  // Waiting here would block the very loop that has to deliver the completion.
  if (is_main_thread()) return kolmi::Unexpected(std::string("cannot wait for website data on the main thread"));
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> status;
    void report(Result result) {
      std::lock_guard lock(mutex);
      status = std::move(result);
      done.notify_all();
    }
  };
  // Answers "loop ended" when dropped unanswered, so the waiter never hangs.
  struct LoopEnded {
    void operator()(const std::shared_ptr<Outcome>& outcome) const { outcome->report(kolmi::Unexpected(loop_ended_text)); }
  };
  // Shared, because the waiter can wake and return while report() is still releasing the mutex.
  auto outcome = std::make_shared<Outcome>();
  clear_browsing_data([reporter = AnswerOnDrop<std::shared_ptr<Outcome>, LoopEnded>(outcome)](Result status) mutable {
    (*reporter.take())->report(std::move(status));
  });
  std::unique_lock lock(outcome->mutex);
  // The predicate covers an answer that came before the wait, as well as spurious wake-ups.
  outcome->done.wait(lock, [&] { return outcome->status.has_value(); });
  return std::move(*outcome->status);
}

// True means queued, not run: the operation is dropped if the window closes first.
bool Window::with_webview(UniqueFunction<void(WebKitWebView*)> operation) const {
  return post_to_main([core = core_, operation = std::move(operation)]() mutable {
    if (core->alive) operation(core->web_view.get());
  });
}

bool Window::on_event(std::function<void(WindowEvent)> listener) const {
  auto add = [core = core_, listener = std::move(listener)]() mutable {
    if (!core->alive) return false;
    core->listeners.push_back(std::move(listener));
    return true;
  };
  // Here the result says whether the listener was added; from other threads it says only that
  // adding was queued.
  if (is_main_thread()) return add();
  return post_to_main([add = std::move(add)]() mutable { add(); });
}

}  // namespace kolmi::webshell
