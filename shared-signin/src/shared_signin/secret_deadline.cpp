#include "shared_signin/secret_deadline.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

namespace kolmi::shared_signin {

struct SecretDeadline::Timer {
  std::mutex mutex;
  std::condition_variable_any wake;
  bool prompting = false;

  void prompt_shown() {
    {
      std::lock_guard lock(mutex);
      prompting = true;
    }
    wake.notify_all();
  }
};

namespace {

// libsecret shows a prompt by calling Prompt on the prompt object the service handed out,
// then waits for its Completed signal for as long as the user takes.
bool is_prompt_call(GDBusMessage* message) {
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const char* interface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  return interface && member && std::strcmp(interface, "org.freedesktop.Secret.Prompt") == 0 &&
         std::strcmp(member, "Prompt") == 0;
}

}  // namespace

SecretDeadline::SecretDeadline(std::chrono::milliseconds limit)
    : cancellable_(adopt(g_cancellable_new())), timer_(std::make_shared<Timer>()) {
  try {
    thread_ = std::jthread([timer = timer_, cancellable = retain(cancellable_.get()), limit](std::stop_token stop) {
      std::unique_lock lock(timer->mutex);
      const auto until = std::chrono::steady_clock::now() + limit;
      if (timer->wake.wait_until(lock, stop, until, [&] { return timer->prompting; })) return;
      if (!stop.stop_requested()) g_cancellable_cancel(cancellable.get());
    });
  } catch (const std::system_error&) {
    // No thread to spare: the operation runs unbounded, as the service's own calls do.
  }
}

SecretDeadline::~SecretDeadline() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  if (filter_ != 0) g_dbus_connection_remove_filter(connection_.get(), filter_);
}

void SecretDeadline::watch_prompts(SecretService* service) {
  if (filter_ != 0 || !service) return;
  connection_ = retain(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)));
  if (!connection_) return;
  // Filters run on the connection's own thread and may still run just after their
  // removal, so the timer they reach is freed by the connection when it is done.
  auto* reach = new std::shared_ptr<Timer>(timer_);
  filter_ = g_dbus_connection_add_filter(
      connection_.get(),
      +[](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
        if (!incoming && is_prompt_call(message)) (*static_cast<std::shared_ptr<Timer>*>(data))->prompt_shown();
        return message;
      },
      reach, +[](gpointer data) { delete static_cast<std::shared_ptr<Timer>*>(data); });
}

}  // namespace kolmi::shared_signin
