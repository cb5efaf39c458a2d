// Owning handles for GLib and GObject values, so no code path unrefs by hand.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kolmi {

struct GObjectUnref {
  void operator()(gpointer object) const { if (object) g_object_unref(object); }
};
struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { if (error) g_error_free(error); }
};
struct GHashTableDeleter {
  void operator()(GHashTable* table) const { if (table) g_hash_table_unref(table); }
};
struct GBytesDeleter {
  void operator()(GBytes* bytes) const { if (bytes) g_bytes_unref(bytes); }
};
struct GStrvDeleter {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

// Adopts a reference the caller already owns (a "transfer full" return).
template <class T>
GObjectPtr<T> adopt(T* object) { return GObjectPtr<T>(object); }

// Takes a new reference to an object owned elsewhere ("transfer none").
template <class T>
GObjectPtr<T> retain(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

// Fills a GError** out-parameter and owns what it receives.
class GErrorSlot {
 public:
  GError** out() { return &error_; }
  GErrorPtr take() { GError* e = error_; error_ = nullptr; return GErrorPtr(e); }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }
  ~GErrorSlot() { if (error_) g_error_free(error_); }

 private:
  GError* error_ = nullptr;
};

}  // namespace kolmi
