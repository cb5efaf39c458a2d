// Cost of admitting one page command, as the command channel calls it on every message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "config/admission.h"
#include "kolmi/build_settings.h"

namespace {

using kolmi::config::PermissionAuthority;

const PermissionAuthority& authority() {
  static const PermissionAuthority built = [] {
    auto local = kolmi::config::LocalPages::embedded("app://localhost/", {"app"});
    if (!local) {
      std::cerr << local.error() << '\n';
      std::exit(1);
    }
    auto authority = kolmi::config::build_permission_authority(std::move(*local));
    if (!authority) {
      std::cerr << authority.error() << '\n';
      std::exit(1);
    }
    return std::move(*authority);
  }();
  return built;
}

const std::string remote_page = std::string{kolmi::build::web_origin} + "/inbox/thread?id=7#reply";

// The address as the web view reports it: parsed on every call.
void admit(benchmark::State& state, const char* command, const char* label,
           const std::string& page) {
  const auto& table = authority();
  for (auto _ : state) {
    auto grants = table.admit(command, label, label, page);
    benchmark::DoNotOptimize(grants);
  }
}

// The form the command channel uses: the web view's PageAddress is handed the current address
// on every call and parses it, and tests it against the remote patterns, only when it changed.
void admit_kept(benchmark::State& state, const char* command, const char* label,
                const std::string& page) {
  const auto& table = authority();
  kolmi::config::PageAddress kept;
  for (auto _ : state) {
    auto grants = table.admit(command, label, label, page, kept);
    benchmark::DoNotOptimize(grants);
  }
}

// Pre-parsed address, patterns tested on every call.
void admit_parsed(benchmark::State& state, const char* command, const char* label,
                  const std::string& page) {
  const auto& table = authority();
  const auto parsed = *kolmi::url::parse(page);
  for (auto _ : state) {
    auto grants = kolmi::config::admit_page_command(table.resolved, table.local_pages, command,
                                                    label, label, parsed);
    benchmark::DoNotOptimize(grants);
  }
}

void build(benchmark::State& state) {
  for (auto _ : state) {
    auto local = kolmi::config::LocalPages::embedded("app://localhost/", {"app"});
    auto built = kolmi::config::build_permission_authority(std::move(*local));
    benchmark::DoNotOptimize(built);
  }
}

}  // namespace

BENCHMARK_CAPTURE(admit, own_remote, "tts_speak", "main", remote_page);
BENCHMARK_CAPTURE(admit, core_remote, "plugin:window|title", "kolmi-battle-7", remote_page);
BENCHMARK_CAPTURE(admit, own_local, "tts_speak", "main", std::string{"app://localhost/index.html"});
BENCHMARK_CAPTURE(admit, refused_name, "plugin:window|set_size", "main", remote_page);
BENCHMARK_CAPTURE(admit, refused_label, "tts_speak", "kolmi-game", remote_page);
BENCHMARK_CAPTURE(admit_kept, own_remote, "tts_speak", "main", remote_page);
BENCHMARK_CAPTURE(admit_kept, core_remote, "plugin:window|title", "kolmi-battle-7", remote_page);
BENCHMARK_CAPTURE(admit_kept, refused_label, "tts_speak", "kolmi-game", remote_page);
BENCHMARK_CAPTURE(admit_kept, own_local, "tts_speak", "main",
                  std::string{"app://localhost/index.html"});
BENCHMARK_CAPTURE(admit_parsed, own_remote, "tts_speak", "main", remote_page);
BENCHMARK(build)->Unit(benchmark::kMicrosecond);
