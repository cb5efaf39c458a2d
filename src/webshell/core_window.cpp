// The window and web-view queries, and the two internal toggles. Sizes and positions are
// physical pixels: logical pixels times the window's scale factor.
#include <gtk/gtk.h>

#include <string>

#include "webshell/app_core.h"
#include "webshell/core_commands.h"

namespace kolmi::webshell {
namespace {

using nlohmann::json;

GtkWidget* widget(WindowCore& w) { return GTK_WIDGET(w.window.get()); }
int scale(WindowCore& w) { return gtk_widget_get_scale_factor(widget(w)); }
// A window that is not realized yet has no GDK surface; its state then reads as 0, so fullscreen,
// minimized and always-on-top all come out false.
GdkWindowState gdk_state(WindowCore& w) {
  GdkWindow* surface = gtk_widget_get_window(widget(w));
  return surface ? gdk_window_get_state(surface) : GdkWindowState(0);
}

// Takes logical pixels: 800 by 600 at factor 2 gives 1600 by 1200. The list of name and value
// pairs becomes a JSON object.
json size(int width, int height, int factor) { return {{"width", width * factor}, {"height", height * factor}}; }
json position(int x, int y, int factor) { return {{"x", x * factor}, {"y", y * factor}}; }

// The rectangle around the window with the window manager's frame, in logical root coordinates.
// Without a surface it stays all zero, and outer_size and outer_position report zeros.
GdkRectangle frame(WindowCore& w) {
  GdkRectangle extents{};
  if (GdkWindow* surface = gtk_widget_get_window(widget(w))) gdk_window_get_frame_extents(surface, &extents);
  return extents;
}

// Scales by the monitor's own factor, not by a window's. With factor 2, a monitor at x 1920 and
// 1280 by 720 in size is given as x 3840 and 2560 by 1440. A null monitor becomes JSON null, so
// callers can pass on whatever GDK found.
json monitor(GdkMonitor* m) {
  if (!m) return nullptr;
  const int factor = gdk_monitor_get_scale_factor(m);
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work);
  const char* model = gdk_monitor_get_model(m);
  // GDK may know no model, and building a JSON string from a null pointer is undefined.
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size(geometry.width, geometry.height, factor)},
          {"position", position(geometry.x, geometry.y, factor)},
          {"workArea", {{"position", position(work.x, work.y, factor)}, {"size", size(work.width, work.height, factor)}}},
          {"scaleFactor", factor}};
}



// Queries of one window; the target is the "label" argument's window or the caller's.
Reply scale_factor(WindowCore& w) { return scale(w); }
Reply inner_size(WindowCore& w) {
  int width = 0, height = 0;
  gtk_window_get_size(w.window.get(), &width, &height);
  return size(width, height, scale(w));
}
Reply outer_size(WindowCore& w) {
  const GdkRectangle f = frame(w);
  return size(f.width, f.height, scale(w));
}
// The origin of the window's own surface on the screen, so it can differ from outer_position by
// the frame the window manager draws. Without a surface the answer is 0, 0.
Reply inner_position(WindowCore& w) {
  int x = 0, y = 0;
  if (GdkWindow* surface = gtk_widget_get_window(widget(w))) gdk_window_get_origin(surface, &x, &y);
  return position(x, y, scale(w));
}
Reply outer_position(WindowCore& w) {
  const GdkRectangle f = frame(w);
  return position(f.x, f.y, scale(w));
}
Reply is_fullscreen(WindowCore& w) { return (gdk_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
Reply is_minimized(WindowCore& w) { return (gdk_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }
// gboolean is an int, so the comparison is what makes the page receive true or false instead of a
// number.
Reply is_maximized(WindowCore& w) { return gtk_window_is_maximized(w.window.get()) != FALSE; }
Reply is_focused(WindowCore& w) { return gtk_window_is_active(w.window.get()) != FALSE; }
Reply is_decorated(WindowCore& w) { return gtk_window_get_decorated(w.window.get()) != FALSE; }
Reply is_resizable(WindowCore& w) { return gtk_window_get_resizable(w.window.get()) != FALSE; }
// GTK maximizes only resizable windows, and can always minimize a normal one.
Reply is_maximizable(WindowCore& w) { return gtk_window_get_resizable(w.window.get()) != FALSE; }
Reply is_minimizable(WindowCore&) { return true; }
Reply is_closable(WindowCore& w) { return gtk_window_get_deletable(w.window.get()) != FALSE; }
Reply is_visible(WindowCore& w) { return gtk_widget_is_visible(widget(w)) != FALSE; }
Reply is_enabled(WindowCore& w) { return gtk_widget_is_sensitive(widget(w)) != FALSE; }
Reply is_always_on_top(WindowCore& w) { return (gdk_state(w) & GDK_WINDOW_STATE_ABOVE) != 0; }
Reply title(WindowCore& w) {
  // GTK gives null for a window without a title, and std::string must not be built from null; the
  // page gets an empty string.
  const char* text = gtk_window_get_title(w.window.get());
  return std::string(text ? text : "");
}
Reply current_monitor(WindowCore& w) {
  GdkWindow* surface = gtk_widget_get_window(widget(w));
  if (!surface) return nullptr;
  return monitor(gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface));
}
Reply theme(WindowCore& w) {
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  // g_object_get hands over a copy of the theme name, which owned takes charge of; theme_name
  // still points to it for the test below. The closing nullptr ends the property list.
  g_object_get(gtk_widget_get_settings(widget(w)), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme_name, nullptr);
  GCharPtr owned(theme_name);
  // The suffix test is case-sensitive: "Adwaita-dark" counts as dark, "Adwaita" as light unless
  // the application prefers dark.
  const bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
  return dark ? "dark" : "light";
}
// A window that cannot be resized is left alone and still answered with null, in line with
// is_maximizable. The calls below are requests to the window manager, so is_maximized may lag
// behind them.
Reply internal_toggle_maximize(WindowCore& w) {
  GtkWindow* window = w.window.get();
  if (!gtk_window_get_resizable(window)) return nullptr;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
  return nullptr;
}
Reply webview_position(WindowCore& w) {
  int x = 0, y = 0;
  // Maps the web view's top left corner into the window, so the result is relative to the window
  // and not to the screen. GTK stores nothing when it cannot translate, and the zeros stand.
  gtk_widget_translate_coordinates(GTK_WIDGET(w.web_view.get()), widget(w), 0, 0, &x, &y);
  return position(x, y, scale(w));
}
Reply webview_size(WindowCore& w) {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(w.web_view.get()), &allocation);
  return size(allocation.width, allocation.height, scale(w));
}

Reply all_windows(const Call&, const CoreScope& scope) {
  // An explicit array makes the answer an empty list when there are no windows; a default json
  // would be null.
  json labels = json::array();
  for (const auto& [label, w] : scope.app->windows) labels.push_back(label);
  return labels;
}

Reply primary_monitor(const Call&, const CoreScope&) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor; the first one stands in, and with no monitor at all the
  // answer is null.
  return monitor(primary ? primary : gdk_display_get_monitor(display, 0));
}

Reply available_monitors(const Call&, const CoreScope&) {
  GdkDisplay* display = gdk_display_get_default();
  json list = json::array();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(monitor(gdk_display_get_monitor(display, i)));
  return list;
}

Reply monitor_from_point(const Call& call, const CoreScope& scope) {
  auto x = call.optional_f64("x");
  if (!x) return kolmi::Unexpected(x.error());
  auto y = call.optional_f64("y");
  if (!y) return kolmi::Unexpected(y.error());
  if (!*x || !*y) return kolmi::Unexpected(call.command() + ": arguments \"x\" and \"y\" are required");
  const int factor = scale(*scope.caller);
  GdkDisplay* display = gdk_display_get_default();
  // Points outside every monitor belong to none.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g{};
    gdk_monitor_get_geometry(m, &g);
    // The page sends physical pixels and GDK's rectangles are logical. At factor 2, x 3839 becomes
    // 1919.5 and lies on a monitor spanning 0 to 1920, while x 3840 becomes 1920 and belongs to
    // its right-hand neighbour; the upper bounds are exclusive so that a point on a shared edge
    // does not match both.
    const double px = **x / factor, py = **y / factor;
    if (px >= g.x && px < g.x + g.width && py >= g.y && py < g.y + g.height) return monitor(m);
  }
  return nullptr;
}

Reply cursor_position(const Call&, const CoreScope& scope) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // A seat may have no pointer, and then the position stays 0, 0.
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return position(x, y, scale(*scope.caller));
}

// Names of mobile platforms' window concepts; desktop windows have none.
Reply mobile_only(const Call& call, const CoreScope&) {
  return kolmi::Unexpected(call.command() + ": not available on this desktop");
}

Reply all_webviews(const Call&, const CoreScope& scope) {
  json list = json::array();
  for (const auto& [label, w] : scope.app->windows) list.push_back({{"label", label}, {"windowLabel", label}});
  return list;
}

// The inspector is not built into this application's web views.
Reply toggle_devtools(const Call& call, const CoreScope&) {
  return kolmi::Unexpected(call.command() + ": developer tools are not available in this build");
}

// The second field is the body, the third the window query. Entries with a null body go through
// run_window_query and honour the optional "label" argument; entries with a body, such as
// cursor_position, get the call itself.
constexpr CoreCommand window_table[] = {
    {"plugin:window|activity_name", mobile_only},
    {"plugin:window|available_monitors", available_monitors},
    {"plugin:window|current_monitor", nullptr, current_monitor},
    {"plugin:window|cursor_position", cursor_position},
    {"plugin:window|get_all_windows", all_windows},
    {"plugin:window|inner_position", nullptr, inner_position},
    {"plugin:window|inner_size", nullptr, inner_size},
    {"plugin:window|internal_toggle_maximize", nullptr, internal_toggle_maximize},
    {"plugin:window|is_always_on_top", nullptr, is_always_on_top},
    {"plugin:window|is_closable", nullptr, is_closable},
    {"plugin:window|is_decorated", nullptr, is_decorated},
    {"plugin:window|is_enabled", nullptr, is_enabled},
    {"plugin:window|is_focused", nullptr, is_focused},
    {"plugin:window|is_fullscreen", nullptr, is_fullscreen},
    {"plugin:window|is_maximizable", nullptr, is_maximizable},
    {"plugin:window|is_maximized", nullptr, is_maximized},
    {"plugin:window|is_minimizable", nullptr, is_minimizable},
    {"plugin:window|is_minimized", nullptr, is_minimized},
    {"plugin:window|is_resizable", nullptr, is_resizable},
    {"plugin:window|is_visible", nullptr, is_visible},
    {"plugin:window|monitor_from_point", monitor_from_point},
    {"plugin:window|outer_position", nullptr, outer_position},
    {"plugin:window|outer_size", nullptr, outer_size},
    {"plugin:window|primary_monitor", primary_monitor},
    {"plugin:window|scale_factor", nullptr, scale_factor},
    {"plugin:window|scene_identifier", mobile_only},
    {"plugin:window|theme", nullptr, theme},
    {"plugin:window|title", nullptr, title},
};

constexpr CoreCommand webview_table[] = {
    {"plugin:webview|get_all_webviews", all_webviews},
    {"plugin:webview|internal_toggle_devtools", toggle_devtools},
    {"plugin:webview|webview_position", nullptr, webview_position},
    {"plugin:webview|webview_size", nullptr, webview_size},
};

}  // namespace

std::span<const CoreCommand> window_commands() { return window_table; }
std::span<const CoreCommand> webview_commands() { return webview_table; }

}  // namespace kolmi::webshell
