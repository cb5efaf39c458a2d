// Test support: recording stand-ins for outside programs on PATH, and waiting on the
// default main context, where finished children are reaped.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace kolmi::test {

namespace fs = std::filesystem;

// One run of a stand-in: its arguments and when it started and ended (nanoseconds).
struct Recorded {
  std::string program;
  std::vector<std::string> arguments;
  long long started = 0;
  long long ended = 0;
};

// A folder of stand-ins that becomes the whole of PATH, so no real program of the same
// name can ever run. Each stand-in records its run as one file in `log`.
class StandIns {
 public:
  StandIns() : bin_(scratch_.path() / "bin"), log_(scratch_.path() / "log") {
    fs::create_directories(bin_);
    fs::create_directories(log_);
    env_.set("PATH", bin_.string());
    env_.set("KOLMI_TEST_LOG", log_.string());
  }

  // A recording program; `then` is shell text run after recording (e.g. an exec).
  void add(const std::string& name, const std::string& then = "", double seconds = 0) {
    write_script(bin_ / name, recorder(name, seconds) + then + "\n");
  }
  // The real `which`, recorded, so that the probe runs through PATH as in production.
  void add_which() { add("which", "exec /usr/bin/which \"$@\""); }
  void remove(const std::string& name) { fs::remove(bin_ / name); }

  static std::string recorder(const std::string& name, double seconds) {
    std::ostringstream script;
    script << "#!/bin/sh\n"
           << "start=$(/usr/bin/date +%s%N)\n";
    if (seconds > 0) script << "/usr/bin/sleep " << seconds << "\n";
    script << "end=$(/usr/bin/date +%s%N)\n"
           << "f=\"$KOLMI_TEST_LOG/$start.$$\"\n"
           << "{ printf '%s %s %s\\n' " << name << " \"$start\" \"$end\"; "
           << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$f.tmp\"\n"
           << "/usr/bin/mv \"$f.tmp\" \"$f\"\n";
    return script.str();
  }

  static void write_script(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  // Every run recorded so far, in the order they started.
  std::vector<Recorded> runs() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(log_)) {
      if (entry.path().extension() != ".tmp") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Recorded> result;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      Recorded run;
      std::string header;
      std::getline(in, header);
      std::istringstream(header) >> run.program >> run.started >> run.ended;
      std::string argument;
      while (std::getline(in, argument, '\0')) run.arguments.push_back(argument);
      result.push_back(std::move(run));
    }
    return result;
  }

  std::vector<Recorded> runs_of(const std::string& program) const {
    std::vector<Recorded> all = runs();
    std::erase_if(all, [&](const Recorded& run) { return run.program != program; });
    return all;
  }

  const fs::path& bin() const { return bin_; }

 private:
  TempDir scratch_;
  fs::path bin_;
  fs::path log_;
  ScopedEnv env_;
};

// Runs the default main context until `done` holds; false after the deadline.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Children of this process that have ended but have not been waited for.
inline int zombie_children() {
  int count = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // Fields after the parenthesised command name: state, then parent pid.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self && state == "Z") ++count;
  }
  return count;
}

}  // namespace kolmi::test
