// Small fixtures for the shared sign-in tests: file contents and times, a bus without
// secrets and child processes, beside the fixtures every unit test tree shares.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

extern char** environ;

namespace kolmi::shared_signin::testing {

using kolmi::test::ScopedEnv;
using kolmi::test::TempDir;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets a file's modification time relative to now, without following a symbolic link.
inline void set_age(const std::filesystem::path& path, std::chrono::nanoseconds age) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long stamp = now.tv_sec * 1'000'000'000LL + now.tv_nsec - age.count();
  timespec times[2] = {{stamp / 1'000'000'000LL, stamp % 1'000'000'000LL}, {stamp / 1'000'000'000LL, stamp % 1'000'000'000LL}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A session bus configuration with no Secret Service on it, for dbus-run-session.
inline std::filesystem::path bus_without_secrets(const std::filesystem::path& dir) {
  const auto config = dir / "bus.conf";
  write_file(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
             "<busconfig><type>session</type><listen>unix:tmpdir=" + dir.string() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                 "<allow own=\"*\"/></policy></busconfig>");
  return config;
}

enum class Stderr { Inherit, WithOutput };

// A child process with its standard output on a pipe.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_overrides = {},
        const std::string& input = {}, Stderr stderr_mode = Stderr::Inherit) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      std::string text(*entry);
      auto eq = text.find('=');
      if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (auto& [name, value] : env_overrides) env[name] = value;
    std::vector<std::string> env_text;
    for (auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (stderr_mode == Stderr::WithOutput) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    out_ = out[0];
    // Small inputs only: the whole text fits into the pipe before the child reads it.
    if (pid_ > 0 && !input.empty()) {
      [[maybe_unused]] ssize_t written = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  bool started() const { return pid_ > 0; }

  // The next line of the child's output, without its line feed; empty at the end.
  std::string read_line() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Everything the child writes until it closes its output.
  std::string read_all() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

  void kill_now() { ::kill(pid_, SIGKILL); }

  // The exit status, or -1 when the child did not exit normally.
  int wait() {
    if (pid_ <= 0) return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

struct Finished {
  int status;
  std::string output;
};

// Runs a program to its end and returns its exit status and standard output.
inline Finished run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                    const std::string& input = {}, Stderr stderr_mode = Stderr::Inherit) {
  Child child(argv, env, input, stderr_mode);
  std::string output = child.read_all();
  return {child.wait(), output};
}

}  // namespace kolmi::shared_signin::testing
