#include "shared_signin/secret_deadline.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace kolmi::shared_signin {

// How many of the operation's prompts are showing.
struct SecretDeadline::Timer {
  std::mutex mutex;
  std::condition_variable_any wake;
  int prompts = 0;

  void prompt_shown() {
    {
      std::lock_guard lock(mutex);
      ++prompts;
    }
    wake.notify_all();
  }

  void prompt_completed() {
    {
      std::lock_guard lock(mutex);
      --prompts;
    }
    wake.notify_all();
  }
};

namespace {

using Timer = SecretDeadline::Timer;

// libsecret hands every prompt of a service's calls, its items' and collections' among
// them, to the service's prompt functions, and they return once the prompt has completed.
struct PromptWatchingService {
  SecretService parent;
};
struct PromptWatchingServiceClass {
  SecretServiceClass parent_class;
};

G_DEFINE_TYPE(PromptWatchingService, kolmi_prompt_watching_service, SECRET_TYPE_SERVICE)

SecretServiceClass* base_class() { return SECRET_SERVICE_CLASS(kolmi_prompt_watching_service_parent_class); }

GQuark timer_quark() {
  static const GQuark quark = g_quark_from_static_string("kolmi-secret-deadline-timer");
  return quark;
}

std::shared_ptr<Timer> timer_of(SecretService* service) {
  auto* timer = static_cast<std::shared_ptr<Timer>*>(g_object_get_qdata(G_OBJECT(service), timer_quark()));
  return timer ? *timer : nullptr;
}

GVariant* prompt_sync(SecretService* self, SecretPrompt* prompt, GCancellable* cancellable,
                      const GVariantType* return_type, GError** error) {
  auto timer = timer_of(self);
  if (timer) timer->prompt_shown();
  GVariant* answer = base_class()->prompt_sync(self, prompt, cancellable, return_type, error);
  if (timer) timer->prompt_completed();
  return answer;
}

// Owns the timer until the prompt's answer has come.
struct AsyncPrompt {
  std::shared_ptr<Timer> timer;
  GAsyncReadyCallback callback;
  gpointer user_data;
};

void prompt_async(SecretService* self, SecretPrompt* prompt, const GVariantType* return_type,
                  GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  auto timer = timer_of(self);
  if (!timer) return base_class()->prompt_async(self, prompt, return_type, cancellable, callback, user_data);
  timer->prompt_shown();
  auto* pending = new AsyncPrompt{std::move(timer), callback, user_data};
  base_class()->prompt_async(
      self, prompt, return_type, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AsyncPrompt> done(static_cast<AsyncPrompt*>(data));
        done->timer->prompt_completed();
        if (done->callback) done->callback(source, result, done->user_data);
      },
      pending);
}

void kolmi_prompt_watching_service_init(PromptWatchingService*) {}

void kolmi_prompt_watching_service_class_init(PromptWatchingServiceClass* klass) {
  auto* service = reinterpret_cast<SecretServiceClass*>(klass);
  service->prompt_sync = prompt_sync;
  service->prompt_async = prompt_async;
}

}  // namespace

GType prompt_watching_service_type() { return kolmi_prompt_watching_service_get_type(); }

SecretDeadline::SecretDeadline(std::chrono::milliseconds limit)
    : cancellable_(adopt(g_cancellable_new())), timer_(std::make_shared<Timer>()) {
  try {
    thread_ = std::jthread([timer = timer_, cancellable = retain(cancellable_.get()), limit](std::stop_token stop) {
      std::unique_lock lock(timer->mutex);
      for (;;) {
        const auto until = std::chrono::steady_clock::now() + limit;
        if (!timer->wake.wait_until(lock, stop, until, [&] { return timer->prompts > 0; })) {
          if (!stop.stop_requested()) g_cancellable_cancel(cancellable.get());
          return;
        }
        if (!timer->wake.wait(lock, stop, [&] { return timer->prompts == 0; })) return;
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the operation runs unbounded, as the service's own calls do.
  }
}

void SecretDeadline::watch_prompts(SecretService* service) {
  if (!service || !G_TYPE_CHECK_INSTANCE_TYPE(service, prompt_watching_service_type())) return;
  g_object_set_qdata_full(G_OBJECT(service), timer_quark(), new std::shared_ptr<Timer>(timer_),
                          +[](gpointer data) { delete static_cast<std::shared_ptr<Timer>*>(data); });
}

}  // namespace kolmi::shared_signin
