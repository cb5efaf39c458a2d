// ns per input for kolmi::url::parse and GLib's g_uri_parse on the same two input sets: the
// web-platform-tests URL inputs (each with its base, parsed inside the timed loop) and 10,000
// generated panel addresses. Rounds alternate between the parsers; medians are reported.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_data.h"
#include "url/url.h"

namespace {

// Without a base, the text is parsed on its own.
struct Input {
  std::string text;
  std::optional<std::string> base;
};

struct GUriUnref {
  void operator()(GUri* uri) const { if (uri) g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

std::vector<Input> wpt_inputs() {
  std::vector<Input> inputs;
  // Entries that are not objects are notes between the test cases and are skipped. A base that is
  // not a string, such as null, leaves the input without one.
  for (const auto& entry : kolmi::url::testing::read_test_data("urltestdata.json")) {
    if (!entry.is_object()) continue;
    Input input{entry["input"].get<std::string>(), std::nullopt};
    if (entry["base"].is_string()) input.base = entry["base"].get<std::string>();
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Addresses of the kind the panel's pages show: mostly the platform's own hosts, paths of a few
// segments, queries, fragments, percent-escapes and now and then an internationalized host.
std::vector<Input> panel_inputs(std::size_t count) {
  // Repeated entries act as weights: the plain app host fills three of the seven places. The
  // mixed-case host and the one with a port give the parser case folding and port handling to do.
  static const char* const hosts[] = {"app.kolmi.example", "app.kolmi.example", "app.kolmi.example",
                                      "id.kolmi.example", "cdn.kolmi.example", "App.Kolmi.Example",
                                      "app.kolmi.example:8443"};
  static const char* const idn_hosts[] = {"bücher.kolmi.example", "münchen.example", "пример.испытание",
                                          "例え.テスト"};
  static const char* const segments[] = {"inbox", "thread", "folders", "work", "settings", "compose",
                                         "search", "attachments", "caf%C3%A9", "r%C3%A9sum%C3%A9.pdf",
                                         "Q3%20report", "labels", "archive", "v2", "users"};
  static const char* const keys[] = {"id", "folder", "page", "q", "sort", "utm_source", "lang", "view"};
  static const char* const values[] = {"7", "work", "2", "hello%20world", "date-desc", "newsletter", "de",
                                       "compact", "a+b", "%E2%9C%93", "x%2Fy", "1700000000"};
  static const char* const fragments[] = {"reply", "top", "msg-4411", "section%202", "attachments"};

  std::mt19937 rng(20260101);  // the same set on every run
  // A plain remainder gives the same picks with every standard library, which
  // uniform_int_distribution does not promise. Each pick advances the one generator, so adding or
  // moving a pick changes all the addresses after it.
  const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<Input> inputs;
  inputs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string url = "https://";
    // One address in 50 on average gets an internationalized host, about 200 of 10,000.
    url += pick(50) == 0 ? idn_hosts[pick(std::size(idn_hosts))] : hosts[pick(std::size(hosts))];
    const std::size_t depth = 1 + pick(4);
    for (std::size_t d = 0; d < depth; ++d) {
      url += '/';
      url += pick(4) == 0 ? std::to_string(rng() % 100000) : segments[pick(std::size(segments))];
    }
    // Picks 0 to 6 of 10 add a query, so about seven addresses in ten have one, with one to four
    // pairs.
    if (pick(10) < 7) {
      const std::size_t pairs = 1 + pick(4);
      for (std::size_t p = 0; p < pairs; ++p) {
        url += p == 0 ? '?' : '&';
        url += keys[pick(std::size(keys))];
        url += '=';
        url += values[pick(std::size(values))];
      }
    }
    if (pick(10) < 3) {
      url += '#';
      url += fragments[pick(std::size(fragments))];
    }
    inputs.push_back({std::move(url), std::nullopt});
  }
  return inputs;
}

// Returns how many inputs parsed; failures cost time as well and stay in the measurement. If the
// base does not parse, the text is tried without one.
std::size_t parse_with_kolmi(const std::vector<Input>& inputs) {
  std::size_t parsed = 0;
  for (const auto& input : inputs) {
    std::optional<kolmi::url::Url> base;
    if (input.base) base = kolmi::url::parse(*input.base);
    parsed += kolmi::url::parse(input.text, base ? &*base : nullptr).has_value();
  }
  return parsed;
}

// Follows the same steps as parse_with_kolmi. A base that fails leaves a null pointer, which
// g_uri_parse_relative accepts and then requires an absolute address. Passing null for the error
// means no GError is built for a failed input.
std::size_t parse_with_glib(const std::vector<Input>& inputs) {
  std::size_t parsed = 0;
  for (const auto& input : inputs) {
    GUriPtr uri;
    if (input.base) {
      GUriPtr base(g_uri_parse(input.base->c_str(), G_URI_FLAGS_NONE, nullptr));
      uri.reset(g_uri_parse_relative(base.get(), input.text.c_str(), G_URI_FLAGS_NONE, nullptr));
    } else {
      uri.reset(g_uri_parse(input.text.c_str(), G_URI_FLAGS_NONE, nullptr));
    }
    parsed += uri != nullptr;
  }
  return parsed;
}

using Parse = std::function<std::size_t(const std::vector<Input>&)>;

// ns per input of one pass of `passes` repetitions over the set.
double time_pass(const Parse& parse, const std::vector<Input>& inputs, int passes, std::size_t& sink) {
  const auto start = std::chrono::steady_clock::now();
  // Adding the counts to sink gives the parse results a use, so the calls cannot be optimized
  // away.
  for (int p = 0; p < passes; ++p) sink += parse(inputs);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  // For 10,000 inputs run_set chooses 50,000,000 / (10,000 * 1000) = 5 passes, so 50 ms elapsed is
  // 1000 ns per input. The set must not be empty.
  return elapsed.count() / (static_cast<double>(passes) * static_cast<double>(inputs.size()));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void run_set(const char* name, const std::vector<Input>& inputs, int rounds, std::size_t& sink) {
  // About 50 ms of work per pass for either parser.
  const int passes = std::max(1, static_cast<int>(50'000'000 / (inputs.size() * 1000)));
  // Both parsers are called through the same wrapper, once per pass, so its small cost falls on
  // each alike.
  const Parse kolmi_parse = parse_with_kolmi;
  const Parse glib_parse = parse_with_glib;
  time_pass(kolmi_parse, inputs, passes, sink);  // warm-up
  time_pass(glib_parse, inputs, passes, sink);
  std::vector<double> kolmi_ns;
  std::vector<double> glib_ns;
  for (int r = 0; r < rounds; ++r) {
    // The order swaps every round so neither parser always runs on a cache the other warmed.
    if (r % 2 == 0) {
      kolmi_ns.push_back(time_pass(kolmi_parse, inputs, passes, sink));
      glib_ns.push_back(time_pass(glib_parse, inputs, passes, sink));
    } else {
      glib_ns.push_back(time_pass(glib_parse, inputs, passes, sink));
      kolmi_ns.push_back(time_pass(kolmi_parse, inputs, passes, sink));
    }
  }
  const double kolmi = median(kolmi_ns);
  const double glib = median(glib_ns);
  // The ratio is kolmi's time over GLib's: 300 ns against 600 ns prints 0.50, and below 1 means
  // kolmi is faster.
  std::printf("%-6s %6zu inputs  kolmi::url::parse %7.1f ns  g_uri_parse %7.1f ns  ratio %.2f\n", name,
              inputs.size(), kolmi, glib, kolmi / glib);
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round is needed, because median cannot take an empty list. An argument that is
  // not a number reads as 0 and becomes 1. The default is odd, so the median is a true middle
  // value.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const auto wpt = wpt_inputs();
  const auto panel = panel_inputs(10'000);
  std::size_t sink = 0;
  std::printf("median of %d alternating rounds, ns per input\n", rounds);
  run_set("wpt", wpt, rounds, sink);
  run_set("panel", panel, rounds, sink);
  // Fails when neither parser accepted a single input in either set, since the timings would then
  // describe nothing but failures.
  return sink == 0 ? 1 : 0;
}
