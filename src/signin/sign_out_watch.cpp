#include "signin/sign_out_watch.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "base/thread_attributes.h"

#include "shared_signin/directory.h"
#include "shared_signin/marker.h"
#include "signin/last_seen_sign_out.h"
#include "signin/signin_log.h"
#include "signin/web_session.h"
#include "webshell/main_thread.h"

namespace kolmi::signin {

bool check_signed_out_elsewhere(const webshell::Window& main_window, const url::Address& start_address) {
  const std::int64_t marker = shared_signin::read_signed_out_at(shared_signin::signin_dir());
  if (marker > last_seen_sign_out.load()) {
    // Recorded before acting, so a check that starts meanwhile finds nothing new.
    last_seen_sign_out.exchange(marker);
    write_signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    std::optional<std::string> address;
    if (start_address.parsed) address = start_address.parsed->href();
    if (!address || webshell::is_main_thread()) {
      clear_data_then_load(main_window, std::move(address), [](bool) {});
      return main_window.current_url().has_value();
    }
    std::promise<bool> requested;
    std::future<bool> answer = requested.get_future();
    clear_data_then_load(main_window, std::move(address),
                         [requested = std::move(requested)](bool ok) mutable { requested.set_value(ok); });
    return answer.get();
  }
  return main_window.current_url().has_value();
}

void signed_out_watch_loop(webshell::Window main_window, url::Address start_address) {
  do {
    std::this_thread::sleep_for(kWatchPeriod);
  } while (check_signed_out_elsewhere(main_window, start_address));
}

namespace {

// The watcher only sleeps, reads a small file and posts to the main thread.
constexpr std::size_t kWatchStackSize = 2 * 1024 * 1024;

struct WatchJob {
  webshell::Window main_window;
  url::Address start_address;
};

void* run_watch(void* data) {
  std::unique_ptr<WatchJob> job(static_cast<WatchJob*>(data));
  signed_out_watch_loop(std::move(job->main_window), std::move(job->start_address));
  return nullptr;
}

}  // namespace

void window_event_handler(const webshell::Window& main_window, const url::Address& start_address,
                          webshell::WindowEvent event) {
  if (event == webshell::WindowEvent::FocusGained) check_signed_out_elsewhere(main_window, start_address);
}

kolmi::Expected<void, std::string> watch_for_sign_out(const webshell::Window& main_window,
                                                      const url::Address& start_address) {
  // Read anew: the check follows the switch as it is now, not as it was at the hand-off.
  if (!shared_signin::shared_signin_enabled()) return {};
  main_window.on_event([main_window, start_address](webshell::WindowEvent event) {
    window_event_handler(main_window, start_address, event);
  });
  ThreadAttributes attributes;
  int error = attributes.get() ? pthread_attr_setstacksize(attributes.get(), kWatchStackSize) : ENOMEM;
  if (error == 0) error = pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED);
  auto job = std::make_unique<WatchJob>(WatchJob{main_window, start_address});
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, attributes.get(), run_watch, job.get());
  if (error != 0) return kolmi::Unexpected(std::string("failed to spawn thread: ") + std::strerror(error));
  job.release();  // the thread owns it now
  return {};
}

}  // namespace kolmi::signin
