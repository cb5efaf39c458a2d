// Hands a 64 MiB installer to kolmi_update_chunk in 1 MiB base64 pieces, beside the decoder
// alone, and reports the peak resident memory, which must not grow with the file size.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/glib_handle.h"
#include "shell/update/update_base64.h"
#include "shell/update/update_commands.h"

namespace {

// Counted before encoding: 1,048,576 bytes become 1,398,104 base64 characters, padding included.
// The file size is an exact multiple, so 64 equal pieces fill it.
constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kFile = 64 * kPiece;

std::string encoded_piece() {
  std::string bytes(kPiece, '\0');
  // A fixed pattern, the same on every run. The cast keeps the low eight bits: i = 1 gives 324027
  // after the shift, whose low byte is 187.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  kolmi::GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return text.get();
}

// Linux reports this in KiB. It is the highest value since the process began, so work done before
// the loop counts too.
long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void HandOver(benchmark::State& state) {
  char pattern[] = "/tmp/kolmi-bench-XXXXXX";
  const std::filesystem::path tmp = mkdtemp(pattern);
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string piece = encoded_piece();
  kolmi::shell::UpdateSlot slot;
  const kolmi::shell::ProgressSink ignore = [](const kolmi::shell::UpdateProgress&) {};
  for (auto _ : state) {
    if (!kolmi::shell::kolmi_update_begin(slot, "bench.deb", kFile)) state.SkipWithError("begin failed");
    for (std::size_t sent = 0; sent < kFile; sent += kPiece) {
      // The same piece is sent 64 times, which adds up to the total announced to begin without the
      // whole file ever being held here.
      if (!kolmi::shell::kolmi_update_chunk(slot, piece, ignore)) state.SkipWithError("chunk failed");
    }
  }
  // Counts decoded bytes, not base64 characters, as DecodeOnly does, so the two rates can be
  // compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFile));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_resident_kib()) / 1024.0;
  std::filesystem::remove_all(tmp);
}

void DecodeOnly(benchmark::State& state) {
  const std::string piece = encoded_piece();
  for (auto _ : state) {
    for (std::size_t sent = 0; sent < kFile; sent += kPiece) {
      benchmark::DoNotOptimize(kolmi::shell::decode_base64_chunk(piece));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFile));
}

BENCHMARK(HandOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
