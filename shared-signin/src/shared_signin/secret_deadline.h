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

// A SecretService that shows the prompts of its own calls through the deadline watching
// it. Open each operation's service with this type.
GType prompt_watching_service_type();

// Cancels its GCancellable when the limit has passed. The timer runs on a thread of its
// own: a blocking libsecret call iterates a main context of its own on the calling thread,
// and on the main thread the default context is the blocked one. While a call waits for
// the user's answer to an unlock prompt the timer lets it wait as long as the user takes,
// and starts a fresh limit once the prompt has completed.
class SecretDeadline {
 public:
  explicit SecretDeadline(std::chrono::milliseconds limit = kSecretServiceTimeout);
  SecretDeadline(const SecretDeadline&) = delete;
  SecretDeadline& operator=(const SecretDeadline&) = delete;

  // Hand this to every blocking call of the operation.
  GCancellable* cancellable() const { return cancellable_.get(); }

  // Watches the prompts of this operation's service, one of `prompt_watching_service_type`.
  // Prompts of other services, on the same bus connection or not, leave the bound alone.
  void watch_prompts(SecretService* service);

  // Shared with the prompt functions of the service it watches.
  struct Timer;

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::shared_ptr<Timer> timer_;
  std::jthread thread_;  // last: stopped and joined first, while the rest still lives
};

}  // namespace kolmi::shared_signin
