#include "signin/sign_out_watch.h"

#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "shared_signin/directory.h"
#include "shared_signin/marker.h"
#include "signin/last_seen_sign_out.h"
#include "signin/signin_log.h"
#include "signin/web_session.h"
#include "url/url.h"
#include "webshell/main_thread.h"

namespace kolmi::signin {

bool check_signed_out_elsewhere(const webshell::Window& main_window, const std::string& start_address) {
  const std::int64_t marker = shared_signin::read_signed_out_at(shared_signin::signin_dir());
  if (marker > last_seen_sign_out.load()) {
    // Recorded before acting, so a check that starts meanwhile finds nothing new.
    last_seen_sign_out.exchange(marker);
    write_signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    std::optional<std::string> address;
    if (std::optional<url::Url> start = url::parse(start_address)) address = start->href();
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

void signed_out_watch_loop(webshell::Window main_window, std::string start_address) {
  do {
    std::this_thread::sleep_for(kWatchPeriod);
  } while (check_signed_out_elsewhere(main_window, start_address));
}

void window_event_handler(const webshell::Window& main_window, const std::string& start_address,
                          webshell::WindowEvent event) {
  if (event == webshell::WindowEvent::FocusGained) check_signed_out_elsewhere(main_window, start_address);
}

kolmi::Expected<void, std::string> watch_for_sign_out(const webshell::Window& main_window,
                                                      const std::string& start_address) {
  main_window.on_event([main_window, start_address](webshell::WindowEvent event) {
    window_event_handler(main_window, start_address, event);
  });
  try {
    std::thread(signed_out_watch_loop, main_window, start_address).detach();
  } catch (const std::system_error& error) {
    return kolmi::Unexpected(std::string("failed to spawn thread: ") + error.what());
  }
  return {};
}

}  // namespace kolmi::signin
