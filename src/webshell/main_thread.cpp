#include "webshell/main_thread.h"

#include <glib.h>

#include <deque>
#include <thread>

namespace kolmi::webshell {
namespace {

struct SourceUnref {
  void operator()(GSource* source) const { g_source_unref(source); }
};
using SourcePtr = std::unique_ptr<GSource, SourceUnref>;

struct MainQueue {
  std::mutex mutex;
  std::deque<UniqueFunction<void()>> pending;
  bool open = false;
  bool scheduled = false;
  std::thread::id owner;
};

MainQueue& queue() {
  static MainQueue instance;
  return instance;
}

gboolean drain(gpointer) {
  MainQueue& q = queue();
  std::deque<UniqueFunction<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.pending);
    q.scheduled = false;
  }
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace

void adopt_main_thread() {
  MainQueue& q = queue();
  std::lock_guard lock(q.mutex);
  q.owner = std::this_thread::get_id();
  q.open = true;
}

void close_main_queue() {
  MainQueue& q = queue();
  std::deque<UniqueFunction<void()>> dropped;
  {
    std::lock_guard lock(q.mutex);
    q.open = false;
    dropped.swap(q.pending);
  }
}

bool is_main_thread() {
  MainQueue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.owner == std::this_thread::get_id();
}

bool post_to_main(UniqueFunction<void()> work) {
  MainQueue& q = queue();
  std::lock_guard lock(q.mutex);
  if (!q.open) return false;
  q.pending.push_back(std::move(work));
  if (!q.scheduled) {
    q.scheduled = true;
    SourcePtr source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(source.get(), drain, nullptr, nullptr);
    g_source_attach(source.get(), g_main_context_default());
  }
  return true;
}

}  // namespace kolmi::webshell
