/*
 * Runs the application on one main thread: starts GTK, builds windows with their web views,
 * delivers page events and takes everything down in order once the loop ends. An App handle may be
 * used from another thread; its window calls wait for a result from the main thread, while exit
 * and the emits are posted without waiting. The window map keeps each open window's core alive
 * until the "destroy" handler takes it out, and when the last one leaves, the loop quits.
 */
#include "webshell/app.h"

#include <errno.h>

#include <cmath>

#include "webshell/app_core.h"
#include "webshell/channel.h"
#include "webshell/file_drop.h"
#include "webshell/load_errors.h"
#include "webshell/main_thread.h"
#include "webshell/page_api.h"
#include "webshell/shown_page.h"
#include "webshell/task_runtime.h"
#include "webshell/web_view.h"

namespace kolmi::webshell {
namespace {

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// Leading slashes are dropped so that exactly one follows the host: "/index.html" and "index.html"
// give the same address, and an empty path gives the root.
std::string app_page_address(const std::string& scheme, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return scheme + "://" + std::string(AssetSchemeHandler::host) + "/" + std::string(path);
}

// Handlers are disconnected while the objects they are attached to still exist; the web view goes
// before the window that contains it.
void release_window(WindowCore& core) {
  core.pending_centre.reset();
  core.connections.clear();
  core.web_view.reset();
  core.window.reset();
}

void notify(WindowCore& core, WindowEvent event) {
  // A listener may add listeners; iterate over a copy.
  auto listeners = core.listeners;
  for (auto& listener : listeners) listener(event);
}

}  // namespace

WindowCore::~WindowCore() {
  if (is_main_thread()) return;
  // Only after the loop has ended can a window still hold toolkit objects here: let them go unreleased.
  for (SignalConnection& connection : connections) std::move(connection).detach();
  if (pending_centre) std::move(pending_centre->connection).detach();
  // release() gives up the pointer without an unref, so the objects are leaked rather than
  // finalized on a thread that must not touch GTK.
  static_cast<void>(web_view.release());
  static_cast<void>(window.release());
}

AppCore::~AppCore() {
  if (is_main_thread()) return;
  static_cast<void>(web_context.release());
  static_cast<void>(default_icon.release());
}

void AppCore::quit(int code) {
  // The first code wins: once told to quit, the loop no longer counts as running, so a later call,
  // such as the quit(0) caused by windows destroyed during shutdown, leaves exit_code alone. A
  // call before the loop runs does nothing either.
  if (!loop || !g_main_loop_is_running(loop.get())) return;
  exit_code = code;
  g_main_loop_quit(loop.get());
}

void AppCore::forget_window(const std::string& label) {
  windows.erase(label);
  if (windows.empty()) quit(0);
}

kolmi::Expected<Window, std::string> AppCore::build_window(WindowSettings s, const std::shared_ptr<AppCore>& self) {
  if (!valid_framework_name(s.label)) {
    return kolmi::Unexpected("window label \"" + s.label +
                             "\" must be non-empty ASCII letters, digits, \"-\", \"/\", \":\" or \"_\"");
  }
  if (windows.count(s.label) != 0) return kolmi::Unexpected("a window labelled \"" + s.label + "\" already exists");
  // Written as a negated test so that a NaN size is refused too.
  if (!(s.inner_size.width >= 1 && s.inner_size.height >= 1)) {
    return kolmi::Unexpected(std::string("window size must be at least 1 x 1 logical pixels"));
  }

  auto core = std::make_shared<WindowCore>(s.label, self);
  // GTK owns the first reference to a toplevel window, so the core takes one of its own.
  core->window = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = core->window.get();
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_default_size(window, pixels(s.inner_size.width), pixels(s.inner_size.height));
  if (s.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = pixels(s.min_inner_size->width);
    geometry.min_height = pixels(s.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (s.maximized) gtk_window_maximize(window);
  if (!s.focused) gtk_window_set_focus_on_map(window, FALSE);

  std::vector<std::string> scripts;
  if (settings.global_page_api) {
    // The key must exist before the script that takes it. This script goes first so that
    // window.__WEBSHELL__ is there for the application's own scripts.
    core->channel_key = new_channel_key();
    scripts.push_back(page_api_script(core->channel_key));
  }
  scripts.insert(scripts.end(), s.initialization_scripts.begin(), s.initialization_scripts.end());
  core->web_view = create_web_view(web_context.get(), scripts);
  WebKitWebView* web_view = core->web_view.get();
  watch_load_failures(web_view, core->connections);
  // Handlers kept in the core's own connections hold it weakly; a strong reference would form a
  // cycle.
  std::weak_ptr<WindowCore> weak = core;
  // A new document starts without listeners; the old one's are gone with it.
  track_shown_page(web_view, core->connections, [weak] {
    if (auto w = weak.lock()) w->page_listeners.clear();
  });
  if (settings.global_page_api) {
    if (settings.admission) core->admission = settings.admission();
    open_channel(core, self);
  }
  if (s.file_drop_handler) {
    std::weak_ptr<AppCore> owner = self;
    handle_file_drops(web_view, core->connections,
                      [owner, label = s.label](const char* event, nlohmann::ordered_json payload) {
                        if (auto app = owner.lock()) app->deliver_event(label, event, payload);
                      });
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));

  core->connections.push_back(
      connect_signal<gboolean(GtkWidget*, GdkEventFocus*)>(window, "focus-in-event", [weak](GtkWidget*, GdkEventFocus*) {
        if (auto w = weak.lock(); w && w->alive) notify(*w, WindowEvent::FocusGained);
        return FALSE;
      }));
  core->connections.push_back(connect_signal<void(GtkWidget*)>(window, "destroy", [weak](GtkWidget*) {
    auto w = weak.lock();
    if (!w || !w->alive) return;
    w->alive = false;
    w->listeners.clear();
    // GLib keeps this handler alive until its emission ends, and GTK holds the window
    // through its disposal, so both can be let go of here.
    release_window(*w);
    // Erasing the map entry may drop the last other reference; the local w keeps the core, and the
    // label passed by reference, valid until the handler returns.
    if (auto app = w->app.lock()) app->forget_window(w->label);
  }));

  // Signals are connected and the window is registered before the load below, so the first
  // document is tracked like later ones.
  core->alive = true;
  windows.emplace(core->label, core);

  const std::string address = s.url.kind == WindowUrl::Kind::External
                                  ? s.url.value
                                  : app_page_address(settings.asset_scheme, s.url.value);
  webkit_web_view_load_uri(web_view, address.c_str());
  gtk_widget_show(GTK_WIDGET(web_view));
  if (s.visible) {
    gtk_widget_show(GTK_WIDGET(window));
    if (s.focused) {
      gtk_window_present(window);
      gtk_widget_grab_focus(GTK_WIDGET(web_view));
    }
  }
  return Window(core);
}

bool valid_framework_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

// For event "saved" with payload {"id":7} the script ends in _deliver("saved",{"id":7}), and its
// leading && makes it do nothing in a page without the API object. Invalid UTF-8 in the payload is
// replaced instead of throwing.
void AppCore::deliver_event(const std::optional<std::string>& target, const std::string& event,
                            const nlohmann::ordered_json& payload) {
  // Both parts are JSON texts, which are valid script expressions.
  const std::string script = "window.__WEBSHELL__&&window.__WEBSHELL__._deliver(" + nlohmann::json(event).dump() + "," +
                             payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
  for (const auto& [label, window] : windows) {
    if (!window->alive || (target && label != *target)) continue;
    // A page that has not registered for the event is skipped, even when it is the named target.
    auto listening = window->page_listeners.find(event);
    if (listening == window->page_listeners.end() || listening->second.empty()) continue;
    webkit_web_view_evaluate_javascript(window->web_view.get(), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

const AppInfo& App::info() const { return core_->settings.info; }

std::optional<Window> App::window(std::string_view label) const {
  auto found = run_on_main([core = core_, label = std::string(label)]() -> std::optional<Window> {
    auto it = core->windows.find(label);
    if (it == core->windows.end()) return std::nullopt;
    return Window(it->second);
  });
  // The outer optional is empty when the loop has ended, the inner one when no window has the
  // label; callers see both as no window.
  return found ? *found : std::nullopt;
}

std::vector<Window> App::windows() const {
  auto all = run_on_main([core = core_] {
    std::vector<Window> list;
    for (const auto& [label, window] : core->windows) list.emplace_back(window);
    return list;
  });
  return all ? std::move(*all) : std::vector<Window>{};
}

kolmi::Expected<Window, std::string> App::build_window(WindowBuilder builder) const {
  auto built = run_on_main([core = core_, settings = std::move(builder).settings()]() mutable {
    return core->build_window(std::move(settings), core);
  });
  if (!built) return kolmi::Unexpected(std::string("the event loop has ended"));
  return std::move(*built);
}

void App::exit(int code) const {
  if (is_main_thread()) return core_->quit(code);
  post_to_main([core = core_, code] { core->quit(code); });
}

void App::emit(std::string event, nlohmann::ordered_json payload) const {
  // On the main thread the event is sent before emit returns; from another thread it is queued,
  // and the closure holds the core until then.
  auto send = [core = core_, event = std::move(event), payload = std::move(payload)] {
    core->deliver_event(std::nullopt, event, payload);
  };
  if (is_main_thread()) return send();
  post_to_main(std::move(send));
}

void App::emit_to(std::string target, std::string event, nlohmann::ordered_json payload) const {
  auto send = [core = core_, target = std::move(target), event = std::move(event), payload = std::move(payload)] {
    core->deliver_event(target, event, payload);
  };
  if (is_main_thread()) return send();
  post_to_main(std::move(send));
}

bool App::manage_erased(std::type_index type, std::shared_ptr<void> state) const {
  std::lock_guard lock(core_->state_mutex);
  return core_->states.emplace(type, std::move(state)).second;
}

// The lock covers the lookup alone: the returned shared_ptr keeps the state alive, but access to
// the state itself is not synchronized here.
std::shared_ptr<void> App::state_erased(std::type_index type) const {
  std::lock_guard lock(core_->state_mutex);
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

kolmi::Expected<int, std::string> AppBuilder::run(AppSettings settings) && {
  if (!g_get_prgname()) g_set_prgname(program_invocation_short_name);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return kolmi::Unexpected(std::string("cannot open display: ") + (display ? display : ""));
  }
  g_set_application_name(settings.info.name.c_str());
  // Must come before the core is made and anything is posted, since destructors and App calls ask
  // is_main_thread() how to proceed.
  adopt_main_thread();

  auto core = std::make_shared<AppCore>(std::move(settings));
  core->invoke_handler = std::move(handler_);
  core->web_context = create_web_context(core->settings.info.identifier);
  if (core->settings.assets) {
    register_uri_scheme(core->web_context.get(), core->settings.asset_scheme,
                        std::make_shared<AssetSchemeHandler>(core->settings.assets));
  }
  if (const auto& icon = core->settings.default_window_icon) {
    // No destroy function is passed because the pixels are borrowed; a row is width * 4 bytes, so
    // 32 pixels take 128.
    core->default_icon = adopt(gdk_pixbuf_new_from_data(icon->rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                        icon->height, icon->width * 4, nullptr, nullptr));
    gtk_window_set_default_icon(core->default_icon.get());
  }
  core->loop.reset(g_main_loop_new(nullptr, FALSE));

  // Posted rather than called, so that the hook runs inside the loop; a quit before that would be
  // ignored and the loop would run on.
  post_to_main([core, hook = std::move(setup_)]() mutable {
    if (!hook) return;
    App app(core);
    kolmi::Expected<void, std::string> done = hook(app);
    if (!done) {
      core->setup_error = done.error();
      core->quit(1);
    }
  });
  g_main_loop_run(core->loop.get());

  // The queue closes first: stopping the runtime while a task still waited for the main thread
  // could block forever.
  close_main_queue();
  // Tasks waiting for the main thread have been let go; wait for the rest to end.
  stop_task_runtime();
  // Remaining windows go now, while GTK still runs, so their web processes end cleanly.
  auto remaining = core->windows;
  // Destroying a window erases it from core->windows, so this walks a copy.
  for (auto& [label, window] : remaining) {
    if (window->alive) gtk_widget_destroy(GTK_WIDGET(window->window.get()));
  }
  // A failed set-up outranks the exit code, even when the hook had already asked to exit.
  if (core->setup_error) return kolmi::Unexpected(*core->setup_error);
  return core->exit_code;
}

}  // namespace kolmi::webshell
