// The installer hand-over as a page makes it: kolmi_update_begin, then 1 MiB pieces of base64
// text through kolmi_update_chunk (channel, admission, handler, decoding, file, progress
// event to the listening page), beside WebKit's bare script message carrying the same
// pieces to a handler that only takes the text. The page is the platform's panel page in
// the main window, served by the sandbox's fake platform; the shell's own start-up builds it.
#include <curl/curl.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glib_handle.h"
#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "kolmi/build_settings.h"
#include "shell/commands/invoke_handler.h"
#include "shell/start/app_settings.h"
#include "shell/start/panel_address.h"
#include "shell/start/setup_hook.h"
#include "webshell/app.h"
#include "webshell/signal.h"

namespace {

// Used both for the script given to the fake platform and for the address the shell starts on. The
// two must agree, or the window asks for a path that was never set up.
constexpr const char* kPagePath = "/bench/update-handover";

// Sizes in MiB of installer; the smaller run shows whether peak memory follows the size.
constexpr const char* kPage = R"html(<!doctype html><meta charset="utf-8"><script>
var api = window.__WEBSHELL__, raw = window.webkit.messageHandlers.raw;
var PIECE = 1 << 20, ROUNDS = 3;
function pieces(mib) {
  var bytes = new Uint8Array(mib << 20), list = [];
  for (var at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
  var text = '';
  for (var at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  var encoded = btoa(text);
  for (var at = 0; at < encoded.length; at += PIECE) list.push(encoded.slice(at, at + PIECE));
  return list;
}
async function viaRaw(list) {
  var start = performance.now();
  for (var i = 0; i < list.length; i++) await raw.postMessage(list[i]);
  return performance.now() - start;
}
async function viaCommands(list, bytes) {
  var start = performance.now();
  await api.invoke('kolmi_update_begin', {filename: 'bench.AppImage', total: bytes});
  var received = 0;
  for (var i = 0; i < list.length; i++) received = await api.invoke('kolmi_update_chunk', {data: list[i]});
  if (received !== bytes) throw new Error('received ' + received + ' of ' + bytes);
  return performance.now() - start;
}
(async function () {
  var events = 0;
  await api.listen('kolmi://update-progress', function () { events++; });
  var out = {runs: []};
  try {
    for (var mib of [16, 64]) {
      var list = pieces(mib), run = {mib: mib, pieces: list.length, raw_ms: [], command_ms: [], peak_kib: []};
      await viaRaw(list.slice(0, 4)); await viaCommands(list.slice(0, 4), 4 * 786432);  // warm up
      for (var r = 0; r < ROUNDS; r++) {
        run.raw_ms.push(await viaRaw(list));
        await raw.postMessage('reset-peak');
        run.command_ms.push(await viaCommands(list, mib << 20));
        run.peak_kib.push(Number(await raw.postMessage('peak')));
      }
      out.runs.push(run);
    }
  } catch (e) { out.error = String(e); }
  out.events = events;
  raw.postMessage('done:' + JSON.stringify(out));
})();
</script>)html";

// Hands the page to the fake platform for the web origin's host.
bool serve_page(const std::string& control) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return false;
  const std::string host = std::string(kolmi::build::web_origin).substr(std::string("https://").size());
  // The extra level of braces makes "answers" a list holding one object; with one level fewer it
  // would be the object itself.
  const std::string body =
      nlohmann::json{{"host", host}, {"path", kPagePath}, {"answers", {{{"body", kPage}}}}}.dump();
  const std::string address = control + "/script";
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  // curl keeps only the pointer, so body must stay alive until the transfer is over. Setting this
  // option also turns the request into a POST.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  // Drops the reply, which curl would otherwise write to standard output among the JSON results.
  // Returning the full size matters, since any other count aborts the transfer. The plus sign
  // turns the lambda into a plain function pointer, which a variadic call needs.
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  long status = 0;
  // An HTTP error such as 404 still counts as a completed transfer, so the response code is
  // checked as well. It stays 0 when no answer came.
  const bool sent = curl_easy_perform(curl.get()) == CURLE_OK;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return sent && status == 200;
}

// The peak resident size of this process since the last reset, in KiB.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long; strtol then skips the blanks and stops before the unit. A
    // line "VmHWM:   204800 kB" gives 204800. Without such a line the result is -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Writing 5 sets the kernel's peak mark back to the current resident size. The temporary stream is
// closed at the end of the statement, so the value has been written out before the page gets its
// reply.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Needs at least one value. The page's three rounds give index 1, the middle one.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_results(const nlohmann::json& out) {
  // The page sends its runs even after an error, so the sizes that finished are still printed
  // below.
  if (out.contains("error")) std::fprintf(stderr, "page: %s\n", out["error"].get<std::string>().c_str());
  for (const auto& run : out["runs"]) {
    const double mib = run["mib"].get<double>();
    // Times arrive in milliseconds: 16 MiB in a median of 200 ms is 16 / 0.2 = 80 MiB/s. With the
    // commands at 40 MiB/s the printed ratio is 0.500, so a value below 1 means the update path is
    // slower than the bare message.
    const double raw_mbps = mib / (median(run["raw_ms"].get<std::vector<double>>()) / 1000.0);
    const double command_mbps = mib / (median(run["command_ms"].get<std::vector<double>>()) / 1000.0);
    const auto peaks = run["peak_kib"].get<std::vector<double>>();
    // The piece count refers to base64 text: 16 MiB encodes to 22,369,624 characters, which makes
    // 22 pieces of at most 1,048,576. A full piece decodes to 786,432 bytes. The peak is the
    // largest of the rounds, not their median, so growth in a single round shows.
    std::printf("{\"installer_mib\": %.0f, \"pieces\": %d, \"raw_mib_s\": %.1f, \"update_mib_s\": %.1f, "
                "\"ratio\": %.3f, \"shell_peak_rss_mib\": %.1f}\n",
                mib, run["pieces"].get<int>(), raw_mbps, command_mbps, command_mbps / raw_mbps,
                *std::max_element(peaks.begin(), peaks.end()) / 1024.0);
  }
  std::printf("{\"progress_events\": %d}\n", out["events"].get<int>());
}

}  // namespace

int main() {
  using namespace kolmi;
  const char* control = std::getenv("KOLMI_TEST_CONTROL");
  if (!control) {
    std::fprintf(stderr, "run inside the e2e sandbox: tests/e2e/sandbox %s\n", "build/bench/update-handover/update-handover-bench");
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The page has to be in place before the shell starts, because the main window loads it as its
  // start address.
  if (!serve_page(control)) {
    std::fprintf(stderr, "the fake platform did not take the page\n");
    return 1;
  }
  auto context = config::build_app_context(config::embedded_assets());
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return 1;
  }

  // Becomes 0 only when the page's results have been printed, so a run that stops before that
  // exits with 1.
  int status = 1;
  shell::ShellStart start{"bench", url::Address(std::string(build::web_origin) + kPagePath)};
  webshell::AppBuilder builder;
  builder.invoke_handler(shell::make_invoke_handler(shell::read_panel_address()));
  builder.setup([&status, start](webshell::App& app) -> Expected<void, std::string> {
    // The hook has to succeed first: the next statement uses the main window without testing that
    // it exists.
    if (auto done = shell::setup_hook(app, start); !done) return done;
    app.window("main")->with_webview([app, &status](WebKitWebView* view) {
      WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
      // The name has to match both the page's messageHandlers.raw and the detail after the colons
      // in the signal name below.
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw", nullptr);
      webshell::connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
          content, "script-message-with-reply-received::raw",
          [app, &status](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply) {
            // The text is taken into the shell, as the channel takes its arguments, then dropped.
            GCharPtr text(jsc_value_to_string(message));
            // A view into text, valid only while that handle lives, which is to the end of this
            // handler.
            const std::string_view got(text.get());
            std::string answer = "null";
            // Installer pieces pass through the same handler and get the default answer. They
            // cannot be mistaken for control texts: 'reset-peak' and 'done:' contain characters
            // that base64 lacks, and even the last piece is far longer than 'peak'.
            if (got == "reset-peak") {
              reset_peak();
            } else if (got == "peak") {
              answer = std::to_string(peak_kib());
            } else if (got.rfind("done:", 0) == 0) {
              print_results(nlohmann::json::parse(got.substr(5)));
              status = 0;
              app.exit(0);
            }
            // Every message is answered, control texts included, because the page awaits its
            // pieces and both peak requests; without a reply it would stop there.
            auto value = adopt(jsc_value_new_string(jsc_value_get_context(message), answer.c_str()));
            webkit_script_message_reply_return_value(reply, value.get());
            return TRUE;
          })
          .detach();
    });
    return {};
  });
  auto code = std::move(builder).run(shell::app_settings(std::move(*context)));
  if (!code) std::fprintf(stderr, "%s\n", code.error().c_str());
  curl_global_cleanup();
  return status;
}
