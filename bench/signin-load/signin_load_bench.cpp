// How long reading the shared record takes: in process through the library, as a whole
// process (the test peer's "load"), and with secret-tool, the desktop's own client, on
// the same item of the same keyring.
//
//   tests/e2e/sandbox build/bench/signin-load/kolmi_bench_signin_load
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared_signin/vault.h"

extern char** environ;

namespace ss = kolmi::shared_signin;

namespace {

// True only when the program started, ended by itself and returned 0; death by a signal counts as
// failure. Standard output is dropped, which also keeps a looked-up secret off the terminal, while
// standard error is still inherited.
bool run_quietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  // These pointers refer to the strings in argv, which is held by value until the child has been
  // waited for. The null that follows ends the list, as posix_spawnp requires.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // A name without a slash, such as secret-tool, is searched for in PATH. If the spawn fails, pid
  // is not meaningful, so the return below tests spawned before it waits.
  const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LoadSharedRecordInProcess(benchmark::State& state) {
  const ss::VaultIds ids;
  for (auto _ : state) {
    auto loaded = ss::load_shared_record(ids);
    if (!std::holds_alternative<ss::SharedRecord>(loaded)) state.SkipWithError("no record loaded");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadSharedRecordInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSharedRecordProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (!run_quietly({KOLMI_SIGNIN_PEER, "load"})) state.SkipWithError("peer load failed");
  }
}
// Wall time is needed because the work happens in a child process, which this process's own CPU
// time would leave out.
BENCHMARK(BM_LoadSharedRecordProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SecretToolLookup(benchmark::State& state) {
  const ss::VaultIds ids;
  for (auto _ : state) {
    if (!run_quietly({"secret-tool", "lookup", "service", ids.service, "username", ids.account, "target", "default"})) {
      state.SkipWithError("secret-tool lookup failed");
    }
  }
}
BENCHMARK(BM_SecretToolLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The record is stored before any benchmark starts, since all of them read it, and forgotten once
// they are done. If it cannot be made or stored, nothing is measured.
int main(int argc, char** argv) {
  const ss::VaultIds ids;
  auto record = ss::make_shared_record("user-bench", "rt-0123456789abcdef0123456789");
  if (!record || !ss::vault_store(ids, ss::shared_record_json(*record))) {
    std::fprintf(stderr, "no Secret Service to store the record in\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ss::vault_forget(ids);
  return 0;
}
