// A second app of the platform, for tests: each command does one shared sign-in step
// from its own process and prints one word saying how it went. Secrets are never printed.
//
//   hold-lock MS [--no-refresh]   take the device lock, print "locked", hold it MS ms
//   lock-cycles N LOG             N times: take the lock, append "B pid" and "E pid" to LOG
//   break-stale START ROUNDS PERIOD THREADS
//                                 THREADS threads, at START (realtime ns) plus each round
//                                 times PERIOD ms, make one attempt at the lock (a stale
//                                 file is planted meanwhile by the test); print "ROUND BEGIN
//                                 END" (monotonic ns) for each hold, then "done"
//   read-marker                   print the sign-out marker's value
//   write-marker VALUE            write VALUE into the sign-out marker
//   load                          print "record USER_ID", "none" or "store-failure"
//   store USER_ID REFRESH_TOKEN   make a record and store it: "stored", "invalid" or "failed"
//   store-text TEXT               store TEXT as it is: "stored" or "failed"
//   add-item TEXT                 one more item with the entry's three attributes, as two
//                                 writers that store at once leave them: "added" or "failed"
//   forget                        delete the record: "forgotten" or "failed"
//   sign-out                      sign out everywhere as another app does: under the lock,
//                                 the logout request, the record deleted, a larger marker;
//                                 "removed", "no-record", or the failure ("busy", "no-vault")
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <libsecret/secret.h>

#include "base/glib_handle.h"
#include "shared_signin/device_lock.h"
#include "shared_signin/marker.h"
#include "shared_signin/shared_signin.h"
#include "shared_signin/sign_out.h"
#include "shared_signin/vault.h"

namespace ss = kolmi::shared_signin;
using namespace std::chrono_literals;

namespace {

int say(const char* word, int status) {
  std::printf("%s\n", word);
  std::fflush(stdout);
  return status;
}

bool append_line(int fd, const std::string& line) {
  return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

int hold_lock(const std::vector<std::string_view>& args) {
  if (args.empty()) return say("usage", 64);
  const auto hold = std::chrono::milliseconds(std::atoll(std::string(args[0]).c_str()));
  const bool refresh = !(args.size() > 1 && args[1] == "--no-refresh");
  auto lock = ss::acquire_device_lock(ss::signin_dir(), 3s, refresh ? ss::kLockRefreshPeriod : 0ms);
  if (!lock) return say("busy", 3);
  say("locked", 0);
  std::this_thread::sleep_for(hold);
  return 0;
}

// Each cycle waits as long as it takes; a time-out only means another round.
int lock_cycles(const std::vector<std::string_view>& args) {
  if (args.size() < 2) return say("usage", 64);
  const int cycles = std::atoi(std::string(args[0]).c_str());
  const int log = ::open(std::string(args[1]).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) return say("no-log", 1);
  const std::string pid = std::to_string(::getpid());
  int timeouts = 0;
  for (int i = 0; i < cycles; ++i) {
    for (;;) {
      auto lock = ss::acquire_device_lock(ss::signin_dir(), 10s);
      if (!lock && lock.error().kind == ss::LockError::Kind::Timeout) {
        ++timeouts;
        continue;
      }
      if (!lock) return say("io", 1);
      if (!append_line(log, "B " + pid + "\n")) return say("no-log", 1);
      std::this_thread::sleep_for(200us);
      if (!append_line(log, "E " + pid + "\n")) return say("no-log", 1);
      break;
    }
  }
  ::close(log);
  return say(("done " + std::to_string(timeouts)).c_str(), 0);
}

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Many takers meet one stale lock at the same instant; each hold is reported, so that the
// test can look for two holders at once.
int break_stale(const std::vector<std::string_view>& args) {
  if (args.size() < 4) return say("usage", 64);
  const std::int64_t start = std::atoll(std::string(args[0]).c_str());
  const int rounds = std::atoi(std::string(args[1]).c_str());
  const std::int64_t period = std::atoll(std::string(args[2]).c_str()) * 1'000'000;
  const int thread_count = std::atoi(std::string(args[3]).c_str());
  std::vector<std::vector<std::string>> holds(static_cast<std::size_t>(thread_count));
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, mine = &holds[static_cast<std::size_t>(t)]] {
      for (int round = 0; round < rounds; ++round) {
        const std::int64_t at = start + round * period;
        const timespec wake{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
        while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        auto lock = ss::acquire_device_lock(ss::signin_dir(), 0ms, 0ms);
        if (!lock) continue;
        const std::int64_t begin = monotonic_ns();
        std::this_thread::sleep_for(1ms);
        const std::int64_t end = monotonic_ns();
        mine->push_back(std::to_string(round) + " " + std::to_string(begin) + " " + std::to_string(end));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& lines : holds) {
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
  }
  return say("done", 0);
}

int read_marker() { return say(std::to_string(ss::read_signed_out_at(ss::signin_dir())).c_str(), 0); }

bool write_marker_text(const ss::SigninDir& signin, const std::string& text) {
  auto dir = ss::open_signin_dir(signin);
  if (!dir) return false;
  const int fd = ::openat(dir->get(), ss::kMarkerFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = append_line(fd, text);
  ::close(fd);
  return written;
}

int write_marker(const std::vector<std::string_view>& args) {
  if (args.empty()) return say("usage", 64);
  return write_marker_text(ss::signin_dir(), std::string(args[0]) + "\n") ? say("written", 0) : say("io", 1);
}

int load() {
  auto loaded = ss::load_shared_record(ss::VaultIds());
  if (auto* record = std::get_if<ss::SharedRecord>(&loaded)) return say(("record " + record->user_id).c_str(), 0);
  if (std::holds_alternative<ss::NoRecord>(loaded)) return say("none", 0);
  return say("store-failure", 2);
}

int store(const std::vector<std::string_view>& args) {
  if (args.size() < 2) return say("usage", 64);
  auto record = ss::make_shared_record(args[0], args[1]);
  if (!record) return say("invalid", 2);
  return ss::vault_store(ss::VaultIds(), ss::shared_record_json(*record)) ? say("stored", 0) : say("failed", 2);
}

int store_text(const std::vector<std::string_view>& args) {
  if (args.empty()) return say("usage", 64);
  return ss::vault_store(ss::VaultIds(), args[0]) ? say("stored", 0) : say("failed", 2);
}

int add_item(const std::vector<std::string_view>& args) {
  if (args.empty()) return say("usage", 64);
  const ss::VaultIds ids;
  const std::string text(args[0]);
  kolmi::GErrorSlot error;
  kolmi::GObjectPtr<SecretService> service(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (!service) return say("failed", 2);
  kolmi::GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (!collection) return say("failed", 2);
  kolmi::GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(ids.service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(ids.account.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("target"), const_cast<char*>("default"));
  SecretValue* value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  kolmi::GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), nullptr, attributes.get(), "peer",
                                                             value, SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
  secret_value_unref(value);
  return item ? say("added", 0) : say("failed", 2);
}

int forget() { return ss::vault_forget(ss::VaultIds()) ? say("forgotten", 0) : say("failed", 2); }

int sign_out() {
  auto signed_out = ss::sign_out_everywhere(ss::make_shared_signin());
  if (!signed_out) return say(signed_out.error().failure.text().c_str(), 2);
  return say(*signed_out ? "removed" : "no-record", 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return say("usage", 64);
  const std::string_view command = argv[1];
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  if (command == "hold-lock") return hold_lock(args);
  if (command == "lock-cycles") return lock_cycles(args);
  if (command == "break-stale") return break_stale(args);
  if (command == "read-marker") return read_marker();
  if (command == "write-marker") return write_marker(args);
  if (command == "load") return load();
  if (command == "store") return store(args);
  if (command == "store-text") return store_text(args);
  if (command == "add-item") return add_item(args);
  if (command == "forget") return forget();
  if (command == "sign-out") return sign_out();
  return say("usage", 64);
}
