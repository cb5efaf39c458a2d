#include "webshell/file_drop.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/glib_handle.h"

namespace kolmi::webshell {
namespace {

using nlohmann::ordered_json;

struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

GdkDragAction taken_action(GdkDragContext* context) {
  if (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  return gdk_drag_context_get_suggested_action(context);
}

bool is_local_host(const char* host) {
  return !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0 ||
         g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

// One web view's drags. A drag offering a URI list is held back from WebKit until its
// list has arrived (GTK gives the data only after the first motion): with local files in
// it the framework takes the drag, else WebKit is handed the motion it missed.
class FileDrop {
 public:
  FileDrop(WebKitWebView* web_view, DropEventSink send) : widget_(GTK_WIDGET(web_view)), send_(std::move(send)) {}

  gboolean motion(GdkDragContext* context, int x, int y, guint time) {
    if (!drag_ || drag_->context.get() != context) {
      end_drag();
      drag_.emplace();
      drag_->context = retain(context);
      if (!offers_uri_list(context)) {
        drag_->phase = Phase::Passed;
        return FALSE;
      }
      if (requested_.get() != context) {
        requested_ = retain(context);
        gtk_drag_get_data(widget_, context, uri_list_atom(), time);
      }
    }
    Drag& drag = *drag_;
    drag.x = x;
    drag.y = y;
    drag.time = time;
    switch (drag.phase) {
      case Phase::Passed:
        return FALSE;
      case Phase::Waiting:
        gdk_drag_status(context, GdkDragAction(0), time);
        return TRUE;
      case Phase::Taken:
        // Back over the view before a leave was told: the drag goes on.
        pending_leave_.reset();
        send_(drag_over_event, ordered_json{{"position", position(x, y)}});
        gdk_drag_status(context, taken_action(context), time);
        return TRUE;
    }
    return FALSE;
  }

  // GTK signals a leave just before every drop, so the leave is told only if no drop follows.
  bool leave(GdkDragContext* context) {
    if (!drag_ || drag_->context.get() != context) return false;
    if (drag_->phase == Phase::Passed) {
      drag_.reset();
      return false;
    }
    defer_leave();
    return true;
  }

  gboolean drop(GdkDragContext* context, int x, int y, guint time) {
    if (!drag_ || drag_->context.get() != context || drag_->phase == Phase::Passed) return FALSE;
    pending_leave_.reset();
    Drag& drag = *drag_;
    drag.x = x;
    drag.y = y;
    drag.time = time;
    if (drag.phase == Phase::Waiting) {
      drag.dropped = true;
    } else {
      finish_drop();
    }
    return TRUE;
  }

  // True when the data are the URI list this handler asked for.
  bool data_received(GdkDragContext* context, GtkSelectionData* data) {
    if (!requested_ || requested_.get() != context) return false;
    requested_.reset();
    if (!drag_ || drag_->context.get() != context || drag_->phase != Phase::Waiting) return true;
    Drag& drag = *drag_;
    GStrvPtr uris(gtk_selection_data_get_length(data) >= 0 ? gtk_selection_data_get_uris(data) : nullptr);
    drag.paths = local_file_paths(uris.get());
    if (drag.paths.empty()) {
      drag.phase = Phase::Passed;
      if (drag.dropped) {
        // WebKit never saw this drag and cannot take a drop without its motions.
        gtk_drag_finish(context, FALSE, FALSE, drag.time);
        drag_.reset();
      } else {
        gboolean handled = FALSE;
        g_signal_emit_by_name(widget_, "drag-motion", context, drag.x, drag.y, drag.time, &handled);
      }
      return true;
    }
    drag.phase = Phase::Taken;
    send_(drag_enter_event, ordered_json{{"paths", drag.paths}, {"position", position(drag.x, drag.y)}});
    if (drag.dropped) {
      finish_drop();
    } else {
      gdk_drag_status(context, taken_action(context), drag.time);
    }
    return true;
  }

 private:
  enum class Phase { Waiting, Taken, Passed };
  struct Drag {
    GObjectPtr<GdkDragContext> context;
    Phase phase = Phase::Waiting;
    int x = 0, y = 0;  // logical pixels in the web view, at the last motion
    guint time = 0;
    bool dropped = false;  // a drop came before the URI list
    std::vector<std::string> paths;
  };

  ordered_json position(int x, int y) const {
    const int scale = gtk_widget_get_scale_factor(widget_);
    return ordered_json{{"x", x * scale}, {"y", y * scale}};
  }

  void finish_drop() {
    Drag& drag = *drag_;
    send_(drag_drop_event, ordered_json{{"paths", drag.paths}, {"position", position(drag.x, drag.y)}});
    gtk_drag_finish(drag.context.get(), TRUE, FALSE, drag.time);
    drag_.reset();
  }

  // A drag that ends without a drop; the page hears of it only if it was told of the drag.
  void end_drag() {
    pending_leave_.reset();
    if (drag_ && drag_->phase == Phase::Taken) send_(drag_leave_event, nullptr);
    drag_.reset();
  }

  // Above the priority of GDK's events, so it runs once the event that brought the leave
  // (and the drop it may carry) has been handled, before the next one.
  void defer_leave() {
    pending_leave_.reset(g_idle_source_new());
    g_source_set_priority(pending_leave_.get(), G_PRIORITY_HIGH);
    g_source_set_callback(
        pending_leave_.get(),
        [](gpointer self) -> gboolean {
          // Destroys this source too, which GLib allows within its own dispatch.
          static_cast<FileDrop*>(self)->end_drag();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(pending_leave_.get(), nullptr);
  }

  GtkWidget* widget_;
  DropEventSink send_;
  std::optional<Drag> drag_;
  // The drag whose URI list was asked for and has not come yet.
  GObjectPtr<GdkDragContext> requested_;
  SourcePtr pending_leave_;
};

}  // namespace

std::vector<std::string> local_file_paths(const char* const* uris) {
  std::vector<std::string> paths;
  for (const char* const* uri = uris; uri && *uri; ++uri) {
    gchar* host_name = nullptr;
    GCharPtr path(g_filename_from_uri(*uri, &host_name, nullptr));
    GCharPtr host(host_name);
    if (path && g_path_is_absolute(path.get()) && is_local_host(host.get())) paths.emplace_back(path.get());
  }
  return paths;
}

void handle_file_drops(WebKitWebView* web_view, std::vector<SignalConnection>& connections, DropEventSink send) {
  auto drop = std::make_shared<FileDrop>(web_view, std::move(send));
  connections.push_back(connect_signal<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
      web_view, "drag-motion", [drop](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time) {
        return drop->motion(context, x, y, time);
      }));
  connections.push_back(connect_signal<void(GtkWidget*, GdkDragContext*, guint)>(
      web_view, "drag-leave", [drop](GtkWidget* widget, GdkDragContext* context, guint) {
        if (drop->leave(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
      }));
  connections.push_back(connect_signal<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
      web_view, "drag-drop", [drop](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time) {
        return drop->drop(context, x, y, time);
      }));
  connections.push_back(
      connect_signal<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
          web_view, "drag-data-received",
          [drop](GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint) {
            if (drop->data_received(context, data)) g_signal_stop_emission_by_name(widget, "drag-data-received");
          }));
}

}  // namespace kolmi::webshell
