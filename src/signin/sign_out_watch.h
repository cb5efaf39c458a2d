// Reacting to a sign-out made elsewhere: when the shared sign-out marker grows past the
// last one this process knows, the main window drops its browsing data and goes back to
// its start address, where the page shows its own sign-in.
#pragma once

#include <chrono>
#include <string>

#include "base/expected.h"
#include "url/address.h"
#include "webshell/window.h"

namespace kolmi::signin {

inline constexpr std::chrono::milliseconds kWatchPeriod{1500};

// One check; false when the watcher is to stop: the web view no longer answers, or the
// load it asked for was refused. Any thread; on the main thread it does not wait for the
// load, and its answer then only says whether the window still answers.
bool check_signed_out_elsewhere(const webshell::Window& main_window, const url::Address& start_address);

// The watcher thread's body: a check every 1.5 s, the first one 1.5 s after the start,
// until a check gives false.
void signed_out_watch_loop(webshell::Window main_window, url::Address start_address);

// The main window's event listener: a check whenever it gains focus.
void window_event_handler(const webshell::Window& main_window, const url::Address& start_address,
                          webshell::WindowEvent event);

// The set-up hook's step: while the shared sign-in is on, the focus listener and the
// detached watcher thread, each with its own window handle and copy of the start address.
// Fails only when no thread can be made.
kolmi::Expected<void, std::string> watch_for_sign_out(const webshell::Window& main_window,
                                                      const url::Address& start_address);

}  // namespace kolmi::signin
