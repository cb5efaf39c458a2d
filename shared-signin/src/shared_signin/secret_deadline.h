// A time bound for one Secret Service operation that a stuck service cannot outlast.
#pragma once

#include <libsecret/secret.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/glib_handle.h"

namespace kolmi::shared_signin {

// Like the device lock's wait: no window waits on the secret store for longer.
inline constexpr std::chrono::milliseconds kSecretServiceTimeout{3000};

// Cancels its GCancellable when the limit has passed. The timer runs on a thread of its
// own: a blocking libsecret call iterates a main context of its own on the calling thread,
// and on the main thread the default context is the blocked one. Once a call waits for the
// user's answer to an unlock prompt, the timer lets it wait as long as the user takes.
class SecretDeadline {
 public:
  explicit SecretDeadline(std::chrono::milliseconds limit = kSecretServiceTimeout);
  SecretDeadline(const SecretDeadline&) = delete;
  SecretDeadline& operator=(const SecretDeadline&) = delete;
  ~SecretDeadline();

  // Hand this to every blocking call of the operation.
  GCancellable* cancellable() const { return cancellable_.get(); }

  // Watches the service's connection for a prompt being shown.
  void watch_prompts(SecretService* service);

 private:
  struct Timer;
  GObjectPtr<GCancellable> cancellable_;
  std::shared_ptr<Timer> timer_;
  GObjectPtr<GDBusConnection> connection_;
  guint filter_ = 0;
  std::jthread thread_;
};

}  // namespace kolmi::shared_signin
