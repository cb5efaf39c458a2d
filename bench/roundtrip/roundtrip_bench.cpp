// Round trip of a trivial admitted command (the real page API, key check, admission by the
// application's tables, the framework's answer) beside WebKit's bare script message with
// reply (a handler that answers at once), alternating in one page of one web view.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

#include "base/glib_handle.h"
#include "config/app_context.h"
#include "shell/start/app_settings.h"
#include "webshell/app.h"
#include "webshell/signal.h"

namespace {

// One batch awaits each call before making the next, so a single call is in flight at a time. It
// returns mean microseconds per call: 30 ms over 2000 calls is 30 * 1000 / 2000 = 15. Any text
// other than 'ping' sent to the raw handler is taken as the final results.
constexpr std::string_view bench_page = R"html(<!doctype html><script>
var api = window.__WEBSHELL__, raw = window.webkit.messageHandlers.raw;
var calls = 2000, rounds = 7, results = {raw: [], command: []};
async function batch(kind) {
  var start = performance.now();
  for (var i = 0; i < calls; i++) {
    if (kind === 'raw') await raw.postMessage('ping'); else await api.invoke('plugin:app|version', {});
  }
  return (performance.now() - start) * 1000 / calls;
}
(async function () {
  await batch('raw'); await batch('command');  // warm up
  for (var r = 0; r < rounds; r++) {
    results.raw.push(await batch('raw'));
    results.command.push(await batch('command'));
  }
  raw.postMessage(JSON.stringify(results));
})();
</script>)html";

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. The page's
// 7 rounds give index 3, the middle one; an even count gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  using namespace kolmi;
  auto context = config::build_app_context(config::embedded_assets());
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return 1;
  }
  webshell::AppSettings settings = shell::app_settings(std::move(*context));
  // Answers only the bench page and reports every other path as absent. The span points at a
  // string literal, which lives as long as the process, so the bytes need no owner.
  settings.assets = [](std::string_view path) -> std::optional<std::span<const std::uint8_t>> {
    if (path != "/bench.html") return std::nullopt;
    return std::span(reinterpret_cast<const std::uint8_t*>(bench_page.data()), bench_page.size());
  };

  // Stays 1 unless the results arrive, so a run that ends early exits with failure. The callbacks
  // hold it by reference, and it must outlive the run.
  int status = 1;
  webshell::AppBuilder builder;
  builder.setup([&status](webshell::App& app) -> Expected<void, std::string> {
    // "main" on a local page: the tables admit the command there.
    auto window = app.build_window(webshell::WindowBuilder("main", webshell::WindowUrl::app_page("bench.html")));
    if (!window) return Unexpected(window.error());
    window->with_webview([app, &status](WebKitWebView* view) {
      WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw", nullptr);
      webshell::connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
          content, "script-message-with-reply-received::raw",
          [app, &status](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply) {
            GCharPtr text(jsc_value_to_string(message));
            // The timed pings pay for one string comparison before the reply; JSON is parsed only
            // for the last message.
            if (std::string_view(text.get()) != "ping") {
              auto results = nlohmann::json::parse(text.get());
              const double raw = median(results["raw"]), command = median(results["command"]);
              std::printf("{\"calls_per_batch\": 2000, \"raw_us\": %.1f, \"command_us\": %.1f, \"ratio\": %.3f}\n", raw,
                          command, command / raw);
              status = 0;
              app.exit(0);
            }
            // Sends a JavaScript string holding the text null. It has to be created in the
            // message's own context. TRUE tells WebKit that the reply has been dealt with here.
            auto answer = adopt(jsc_value_new_string(jsc_value_get_context(message), "null"));
            webkit_script_message_reply_return_value(reply, answer.get());
            return TRUE;
          })
          .detach();
    });
    return {};
  });
  auto code = std::move(builder).run(std::move(settings));
  if (!code) std::fprintf(stderr, "%s\n", code.error().c_str());
  return status;
}
