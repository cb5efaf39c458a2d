// Connects C++ callables to GObject signals. The callable lives exactly as long as the
// connection: GLib frees it when the instance goes, and SignalConnection disconnects it
// when its owner goes first.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace kolmi::webshell {

class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong handler_id) : instance_(new GWeakRef), handler_id_(handler_id) {
    g_weak_ref_init(instance_.get(), instance);
  }
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), handler_id_(std::exchange(other.handler_id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      handler_id_ = std::exchange(other.handler_id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  // Leaves the handler connected for the rest of the instance's life.
  void detach() && {
    handler_id_ = 0;
    instance_.reset();
  }

  void disconnect() {
    if (handler_id_ != 0 && instance_) {
      if (GObject* object = G_OBJECT(g_weak_ref_get(instance_.get()))) {
        if (g_signal_handler_is_connected(object, handler_id_)) g_signal_handler_disconnect(object, handler_id_);
        g_object_unref(object);
      }
    }
    handler_id_ = 0;
    instance_.reset();
  }

 private:
  struct WeakRefDeleter {
    void operator()(GWeakRef* ref) const {
      g_weak_ref_clear(ref);
      delete ref;
    }
  };
  std::unique_ptr<GWeakRef, WeakRefDeleter> instance_;
  gulong handler_id_ = 0;
};

namespace detail {
template <class Signature>
struct SignalTrampoline;
template <class R, class... Args>
struct SignalTrampoline<R(Args...)> {
  template <class F>
  static R invoke(Args... args, gpointer data) {
    return (*static_cast<F*>(data))(args...);
  }
};
}  // namespace detail

// Signature is the signal's C signature without the trailing user-data pointer, for
// example gboolean(GtkWidget*, GdkEventFocus*).
template <class Signature, class F>
[[nodiscard]] SignalConnection connect_signal(gpointer instance, const char* detailed_signal, F handler) {
  auto* owned = new F(std::move(handler));
  GClosureNotify release = [](gpointer data, GClosure*) { delete static_cast<F*>(data); };
  const gulong id = g_signal_connect_data(
      instance, detailed_signal, G_CALLBACK(&detail::SignalTrampoline<Signature>::template invoke<F>), owned,
      release, GConnectFlags(0));
  return SignalConnection(instance, id);
}

}  // namespace kolmi::webshell
