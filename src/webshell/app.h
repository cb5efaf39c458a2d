// The application: event loop on the main thread, window registry by label, managed
// state, the set-up hook, and the settings the application is described by.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "webshell/admission.h"
#include "webshell/unique_function.h"
#include "webshell/uri_scheme.h"
#include "webshell/window.h"
#include "webshell/window_builder.h"

namespace kolmi::webshell {

struct AppCore;

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// A window icon in 8-bit RGBA, rows top to bottom; the pixels are borrowed and must outlive the app.
struct IconImage {
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
};

struct AppSettings {
  AppInfo info;
  // The scheme of the embedded assets, served on host "localhost".
  std::string asset_scheme = "app";
  AssetLookup assets;
  std::optional<IconImage> default_window_icon;
  // Injects window.__WEBSHELL__ into the top frame of every web view and opens its channel.
  bool global_page_api = false;
  // Admits each page command; without it every command is refused.
  AdmissionFactory admission;
};

// The framework's own version, which its application query answers.
inline constexpr std::string_view framework_version = "1.0.0";

// The one naming rule for window labels and page events: one or more ASCII letters,
// digits and "-", "/", ":", "_".
bool valid_framework_name(std::string_view name);

// A copyable handle to the running application, usable from any thread.
class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const AppInfo& info() const;

  std::optional<Window> window(std::string_view label) const;
  std::vector<Window> windows() const;
  // Labels are unique: building a second window with a label in use fails.
  kolmi::Expected<Window, std::string> build_window(WindowBuilder builder) const;

  // Ends the event loop; the process then exits with `code`.
  void exit(int code) const;

  // Page events: to every page listening for `event`, or to the web view labelled `target`.
  // Payload keys keep their order, since pages may rely on it.
  void emit(std::string event, nlohmann::ordered_json payload) const;
  void emit_to(std::string target, std::string event, nlohmann::ordered_json payload) const;

  // Registers a state of type T unless one exists; false (and the old one kept) when one does.
  template <class T>
  bool manage(std::shared_ptr<T> state) const {
    return manage_erased(typeid(T), std::move(state));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> state) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;

  std::shared_ptr<AppCore> core_;
};

// Runs once on the main thread when the event loop is ready, before any window exists.
// An error ends the application with that message.
using SetupHook = UniqueFunction<kolmi::Expected<void, std::string>(App&)>;

class Call;
// The application's handler of its own commands, called on the main thread for every
// admitted command outside the framework's core. It takes the call and gives true when it
// answers it (at once or from a task), false to decline: the page then gets "Command {} not found".
using InvokeHandler = std::function<bool(Call)>;

class AppBuilder {
 public:
  AppBuilder& invoke_handler(InvokeHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  AppBuilder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }

  // Builds the application and runs its event loop on the calling thread, which becomes
  // the main thread. Gives the loop's exit code, or why the app could not start or set up.
  kolmi::Expected<int, std::string> run(AppSettings settings) &&;

 private:
  SetupHook setup_;
  InvokeHandler handler_;
};

}  // namespace kolmi::webshell
