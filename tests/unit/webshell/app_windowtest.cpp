// The framework with real windows and web views: the page API, the application's handler,
// page events between windows, window operations from tasks, and the loop's exit.
// Each test runs its own application, so each runs in a process of its own (one per test).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webshell/app.h"
#include "webshell/call.h"
#include "webshell/main_thread.h"
#include "webshell/task_runtime.h"

namespace kolmi::webshell {
namespace {

using nlohmann::json;

// Keys carry the leading slash of the URL path. The transparent std::less<> lets find() take a
// string_view without building a string first.
const std::map<std::string, std::string, std::less<>> pages = {
    // Listens for "ping" and reports each one; says when it is listening.
    {"/listener.html", R"(<script>
      var api = window.__WEBSHELL__;
      api.listen('ping', function (e) { api.invoke('report', {event: e.event, payload: e.payload}); })
        .then(function () { return api.invoke('ready'); });
    </script>)"},
    // On "go", emits to everyone and to the listener alone.
    {"/emitter.html", R"(<script>
      var api = window.__WEBSHELL__;
      api.listen('go', function () {
        api.emit('ping', {from: 'emitter'})
          .then(function () { return api.emitTo('listener', 'ping', 'direct'); })
          .then(function () { return api.emitTo('emitter', 'ping', 'nobody listens here'); });
      }).then(function () { return api.invoke('ready'); });
    </script>)"},
    // Calls each way the handler can answer, then reports what came back.
    {"/calls.html", R"(<script>
      var api = window.__WEBSHELL__;
      function settle(p) { return p.then(function (v) { return {value: v}; }, function (e) { return {error: e}; }); }
      Promise.all(['sync', 'task', 'decline', 'drop', 'refused'].map(function (c) {
        return settle(api.invoke(c, {text: 'hello'}));
      }).concat([settle(api.invoke('sync', {text: 5}))])).then(function (r) { api.invoke('done', {results: r}); });
    </script>)"},
    {"/plain.html", "<p>plain</p>"},
    // Keeps calling; its calls must be judged by its own address while another page loads.
    {"/probing.html", R"(<script>
      setInterval(function () { window.__WEBSHELL__.invoke('probe').catch(function () {}); }, 50);
    </script>)"},
    {"/other.html", "<p>other</p>"},
};

AppSettings test_settings() {
  AppSettings settings;
  settings.info = {"Webshell test", "2.3.4", "example.webshell.test"};
  // The span points into the strings of the constant map above, which live as long as the process,
  // so nothing is copied. An unknown path gives nullopt.
  settings.assets = [](std::string_view path) -> std::optional<std::span<const std::uint8_t>> {
    auto it = pages.find(path);
    if (it == pages.end()) return std::nullopt;
    return std::span(reinterpret_cast<const std::uint8_t*>(it->second.data()), it->second.size());
  };
  // The scripts in the page table reach the framework through window.__WEBSHELL__, so they depend
  // on this setting.
  settings.global_page_api = true;
  // Admits everything but the command named "refused".
  struct Admit final : PageAdmission {
    bool admit(std::string_view command, std::string_view, std::string_view, std::string_view) override {
      return command != "refused";
    }
  };
  settings.admission = [] { return std::make_unique<Admit>(); };
  return settings;
}

// Both variables must be present; their values are not looked at, so an empty one counts as set.
bool in_sandbox() { return std::getenv("DISPLAY") && std::getenv("KOLMI_TEST_SANDBOX"); }

// Waits, off the main thread, until the main thread sees `condition` hold (false once the loop has ended).
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // The condition runs on the main thread, so it may read GTK state and variables kept to that
    // thread without a lock. An empty result means it could not run there any more, and polling on
    // would just use up the ten seconds.
    std::optional<bool> holds = run_on_main(condition);
    if (!holds) return false;
    if (*holds) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Each page invokes "ready" after its listen() promise settles. The second "ready" triggers "go",
// the emitter then sends its pings, and the listener hands each one back through "report". The
// second report ends the loop.
TEST(AppWindows, PageEventsTravelBetweenWindows) {
  if (!in_sandbox()) GTEST_SKIP() << "needs the e2e sandbox";
  std::vector<json> reports;
  int ready = 0;
  AppBuilder builder;
  builder.invoke_handler([&](Call call) {
    if (call.command() == "ready") {
      std::move(call).resolve(nullptr);
      // Either window may finish loading first, so the count decides and not the label. Sending
      // "go" after one "ready" could emit the ping before the listener is registered.
      if (++ready == 2) call.app().emit_to("emitter", "go", nullptr);
      return true;
    }
    if (call.command() != "report") return false;
    reports.push_back(std::get<json>(call.arguments().value));
    // Resolving consumes the call, so the application handle is taken out beforehand for the exit
    // below.
    App app = call.app();
    std::move(call).resolve(nullptr);
    if (reports.size() == 2) app.exit(7);
    return true;
  });
  builder.setup([](App& app) -> Expected<void, std::string> {
    for (const char* label : {"listener", "emitter"}) {
      auto built = app.build_window(WindowBuilder(label, WindowUrl::app_page(std::string(label) + ".html")));
      if (!built) return Unexpected(built.error());
    }
    return {};
  });
  auto code = std::move(builder).run(test_settings());
  ASSERT_TRUE(code.has_value()) << code.error();
  // Exit code 7 differs from the 0 of an ordinary end, so it shows that the value given to exit()
  // comes back from run().
  EXPECT_EQ(*code, 7);
  ASSERT_EQ(reports.size(), 2u);
  // The emitter chains its promises, so the broadcast arrives before the message addressed to the
  // listener. The last ping goes to the emitter's own window, which has no listener for it and so
  // adds no report.
  EXPECT_EQ(reports[0], json({{"event", "ping"}, {"payload", {{"from", "emitter"}}}}));
  EXPECT_EQ(reports[1], json({{"event", "ping"}, {"payload", "direct"}}));
}

// The page starts six calls at once and turns each outcome, success or error, into a plain object.
// Promise.all therefore waits for the whole set instead of failing at the first rejection, and
// "done" carries the results here.
TEST(AppWindows, EveryCallIsAnsweredOnceWhicheverWayTheHandlerGoes) {
  if (!in_sandbox()) GTEST_SKIP() << "needs the e2e sandbox";
  json results;
  AppBuilder builder;
  builder.invoke_handler([&](Call call) {
    // A string of its own, which stays readable after the call has been moved away in the branches
    // below.
    const std::string command = call.command();
    if (command == "sync") {
      // The page sends this command twice: the text "hello" gives a value, and the number 5 gives
      // the reader's error, passed on as the rejection.
      auto text = call.required_string("text");
      if (!text) {
        std::move(call).reject(text.error());
      } else {
        std::move(call).resolve("sync " + *text);
      }
      return true;
    }
    if (command == "task") {
      // The call moves into the task and so outlives this handler, which returns before the answer
      // exists. The lambda is mutable because resolve() consumes the captured call.
      spawn_task([call = std::move(call)]() mutable {
        // From a worker: window operations hop to the main thread and wait there.
        auto window = call.window();
        auto address = window ? window->current_url() : Unexpected(window.error());
        // A failure is also resolved as text, so it would show up as an unexpected value in the
        // comparison at the end.
        std::move(call).resolve(address ? *address : address.error());
      });
      return true;
    }
    if (command == "drop") return true;  // taken and dropped: the framework still answers
    if (command == "done") {
      results = std::get<json>(call.arguments().value)["results"];
      App app = call.app();
      std::move(call).resolve(nullptr);
      app.exit(0);
      return true;
    }
    // False means the command is not handled here. The "decline" call takes this way and the page
    // receives "Command decline not found".
    return false;
  });
  builder.setup([](App& app) -> Expected<void, std::string> {
    auto built = app.build_window(WindowBuilder("calls", WindowUrl::app_page("calls.html")));
    if (!built) return Unexpected(built.error());
    return {};
  });
  auto code = std::move(builder).run(test_settings());
  ASSERT_TRUE(code.has_value()) << code.error();
  // Promise.all keeps the order of its input whichever call finishes first, so the rows follow the
  // page's list, with the numeric "sync" call appended last. The "refused" row comes from
  // admission, the "drop" row from the call being destroyed unanswered.
  EXPECT_EQ(results, json::parse(R"([
    {"value": "sync hello"},
    {"value": "app://localhost/calls.html"},
    {"error": "Command decline not found"},
    {"error": "Command drop ended without an answer"},
    {"error": "Command refused not allowed by ACL"},
    {"error": "sync: argument \"text\" must be a string, not a number"}
  ])"));
}

// Setup builds the window and writes two notes; a task then drives the window from a worker thread
// and writes fifteen more. Each operation's return value shows just that it was accepted, so most
// steps also poll until the effect can be seen.
TEST(AppWindows, WindowOperationsFromATaskAndTheLastWindowClosing) {
  if (!in_sandbox()) GTEST_SKIP() << "needs the e2e sandbox";
  std::vector<std::string> seen;
  std::mutex seen_mutex;
  GtkWindow* toplevel = nullptr;  // main thread only
  int focus_gained = 0;           // main thread only
  // Setup and the worker both write notes, hence the lock. Their order is fixed because setup
  // writes its own before it spawns the task.
  auto note = [&](std::string what) {
    std::lock_guard lock(seen_mutex);
    seen.push_back(std::move(what));
  };
  AppBuilder builder;
  builder.setup([&](App& app) -> Expected<void, std::string> {
    auto built = app.build_window(WindowBuilder("w", WindowUrl::app_page("plain.html")).title("first").inner_size(640, 480));
    if (!built) return Unexpected(built.error());
    // The label "w" is taken by the window just built, so this must fail and leave the first
    // window in place.
    auto again = app.build_window(WindowBuilder("w", WindowUrl::app_page("plain.html")));
    note(again ? "built twice" : again.error());
    auto bad = app.build_window(WindowBuilder("no spaces", WindowUrl::app_page("plain.html")));
    note(bad ? "bad label built" : "bad label refused");
    // One value is held per type: the second int is refused and the first stays readable, as the
    // state check confirms.
    EXPECT_TRUE(app.manage(std::make_shared<int>(1)));
    EXPECT_FALSE(app.manage(std::make_shared<int>(2)));
    EXPECT_EQ(*app.state<int>(), 1);
    built->on_event([&](WindowEvent event) {
      if (event == WindowEvent::FocusGained) ++focus_gained;
    });
    // The toplevel is found by walking up from the web view's widget. The pointer is stored for
    // the checks that the task later runs on the main thread.
    built->with_webview([&](WebKitWebView* view) { toplevel = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))); });

    // The application handle and the window are captured by value, because this setup function
    // returns while the task is still running. The remaining captures are locals of the test body.
    spawn_task([&, app, window = *built]() {
      // While toplevel is still null the check is simply false, so polling goes on until the
      // pointer has been stored.
      auto gtk = [&](auto test) { return eventually([&, test] { return toplevel && test(toplevel); }); };
      note(window.maximize() && gtk([](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; }) ? "maximized" : "not maximized");
      note(window.unmaximize() && gtk([](GtkWindow* w) { return !gtk_window_is_maximized(w); }) ? "restored" : "not restored");
      // The fractions show rounding to the nearest pixel: 500.4 becomes 500 and 300.6 becomes 301,
      // where cutting off would give 300.
      note(window.set_inner_size(500.4, 300.6) && gtk([](GtkWindow* w) {
             int width = 0, height = 0;
             gtk_window_get_size(w, &width, &height);
             return width == 500 && height == 301;
           }) ? "resized" : "not resized");
      note(window.set_decorations(false) && gtk([](GtkWindow* w) { return !gtk_window_get_decorated(w); }) ? "frameless" : "framed");
      // The centre is taken within the monitor's work area, for the frame with its decorations.
      // With an area 1280 wide starting at 0 and a frame 500 wide, x should be 390. One pixel of
      // difference is allowed for rounding.
      note(window.center() && gtk([](GtkWindow* w) {
             GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
             GdkRectangle frame{}, area{};
             gdk_window_get_frame_extents(surface, &frame);
             gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface), &area);
             return std::abs(frame.x - (area.x + (area.width - frame.width) / 2)) <= 1 &&
                    std::abs(frame.y - (area.y + (area.height - frame.height) / 2)) <= 1;
           }) ? "centred" : "not centred");
      auto cleared = window.clear_browsing_data();
      note(cleared ? "data cleared" : cleared.error());
      // A zero width is refused even though the height is valid. The second call is there to fetch
      // the error text.
      note(window.set_inner_size(0, 10) ? "zero size set" : window.set_inner_size(0, 10).error());
      // Another window takes the focus; asked for it, the first one gains it again.
      note(eventually([&] { return focus_gained == 1; }) ? "focused when shown" : "never focused");
      auto other = app.build_window(WindowBuilder("other", WindowUrl::app_page("plain.html")));
      // The first window must be seen inactive before focus() is called; otherwise the call would
      // have no change to bring about and no second gain would follow.
      note(other && eventually([&] { return !gtk_window_is_active(toplevel); }) ? "other in front" : "other not in front");
      note(window.focus() && eventually([&] { return focus_gained == 2; }) ? "focused again" : "not focused again");
      note(other->close() ? "other closing" : "other not closing");
      // This returns before the page has loaded, so the new address is polled for below.
      note(window.navigate("app://localhost/other.html") ? "navigating" : "not navigating");
      note(eventually([&] {
             auto address = window.current_url();
             return address && *address == "app://localhost/other.html";
           }) ? "navigated" : "stayed");
      note(window.close() ? "closing" : "not closing");
      // Closing takes effect later as well; the address turns into an error once the window is
      // gone. The result is not used, since closing the last window may end the loop and make the
      // wait return false.
      eventually([&] { return !window.current_url().has_value(); });
      note(window.show() ? "shown after close" : window.show().error());
    });
    return {};
  });
  auto code = std::move(builder).run(test_settings());
  ASSERT_TRUE(code.has_value()) << code.error();
  // Nothing calls exit() in this test: the loop ends by itself with code 0 once both windows are
  // closed.
  EXPECT_EQ(*code, 0);
  // The task may still be finishing when the loop ends; its last step then reports the loop's end.
  std::lock_guard lock(seen_mutex);
  // Two notes from setup and fifteen from the task.
  ASSERT_EQ(seen.size(), 17u);
  // The first sixteen texts are fixed. The last depends on whether show() runs before or after the
  // loop has ended, so it is checked apart.
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 16),
            (std::vector<std::string>{"a window labelled \"w\" already exists", "bad label refused", "maximized",
                                      "restored", "resized", "frameless", "centred", "data cleared",
                                      "window size must be at least 1 x 1 logical pixels",
                                      "focused when shown", "other in front", "focused again", "other closing",
                                      "navigating", "navigated", "closing"}));
  EXPECT_TRUE(seen[16] == "window is closed" || seen[16] == "the event loop has ended") << seen[16];
}

// The page calls "probe" every 50 ms while a navigation to another address hangs. Admission
// accepts just that other address, so a probe that reaches the handler was judged by the pending
// address instead of the page's own.
TEST(AppWindows, ADocumentStillOnScreenKeepsItsOwnAddress) {
  if (!in_sandbox()) GTEST_SKIP() << "needs the e2e sandbox";
  // A port that takes connections and never answers: a load of it stays provisional.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing leaves the port at 0, which lets the system choose a free one; getsockname() below
  // reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The system completes connections into the backlog without accept() being called, so the load
  // connects and then waits for a reply.
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string stalled = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  int probes_before = 0, probes_during = 0;
  bool navigating = false;
  // Every probe the page sends asks admission, admitted or not: the count paces the test.
  auto asked = std::make_shared<std::atomic<int>>(0);
  AppSettings settings = test_settings();
  // Admits only the address being loaded, never the page that calls.
  struct AdmitStalled final : PageAdmission {
    AdmitStalled(std::string a, std::shared_ptr<std::atomic<int>> n) : admitted(std::move(a)), asked(std::move(n)) {}
    // Commands other than "probe" pass, so just the probes are judged by address.
    bool admit(std::string_view command, std::string_view, std::string_view, std::string_view page) override {
      if (command != "probe") return true;
      // Counted before the verdict, so refused probes move the test along too. The counter is
      // atomic because the task reads it from its worker thread.
      ++*asked;
      return page.starts_with(admitted);
    }
    std::string admitted;
    std::shared_ptr<std::atomic<int>> asked;
  };
  // The factory holds its own copies of the address and of the shared counter, so it does not
  // depend on this function's locals.
  settings.admission = [stalled, asked] { return std::make_unique<AdmitStalled>(stalled, asked); };
  AppBuilder builder;
  builder.invoke_handler([&](Call call) {
    if (call.command() != "probe") return false;
    // Just admitted probes get here, so both counters must end at 0. The flag picks the counter
    // that a wrongly admitted probe would raise.
    ++(navigating ? probes_during : probes_before);
    std::move(call).resolve(nullptr);
    return true;
  });
  // Runs on the worker, so sleeping does not block the page. After 30 seconds it gives up and
  // returns false, which the final checks report.
  const auto wait_for_probes = [asked](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (*asked < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return *asked >= count;
  };
  bool probed_before = false, probed_during = false;
  builder.setup([&](App& app) -> Expected<void, std::string> {
    auto built = app.build_window(WindowBuilder("w", WindowUrl::app_page("probing.html")));
    if (!built) return Unexpected(built.error());
    spawn_task([&, app, window = *built] {
      // Three probes show that the page is loaded and calling before the navigation starts.
      probed_before = wait_for_probes(3);
      // The flag is set on the main thread, and the task waits for that before it navigates, so
      // probes during the load fall into the second counter.
      run_on_main([&] { return navigating = true; });
      window.navigate(stalled);
      // Counted from the current total, so ten further probes must come after navigate() was
      // called, about half a second at the page's pace.
      probed_during = wait_for_probes(*asked + 10);
      app.exit(0);
    });
    return {};
  });
  auto code = std::move(builder).run(std::move(settings));
  // Closed after the loop has ended; closing it earlier could fail the load and end the stalled
  // state.
  close(listener);
  ASSERT_TRUE(code.has_value()) << code.error();
  // Without this, the two zeros below would also hold for a page that never called at all.
  EXPECT_TRUE(probed_before && probed_during) << "the page kept probing while the load stalled";
  EXPECT_EQ(probes_before, 0);
  EXPECT_EQ(probes_during, 0);
}

}  // namespace
}  // namespace kolmi::webshell
