#include "shell/process/child_process.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

extern char** environ;

namespace kolmi::shell {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Each step can only fail for want of memory; the first failure is the answer.
int prepare(ChildOutput output, SpawnActions& actions, SpawnAttributes& attributes) {
  int failure = 0;
  const auto step = [&](int result) { if (failure == 0) failure = result; };
  if (output == ChildOutput::discard) {
    step(posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0));
    step(posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO));
  }
  // Descriptors the shell holds without close-on-exec (a lock file, a socket) must not
  // outlive it in an installer or a new instance.
  step(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));

  // The calling thread's blocked signals and an ignored SIGPIPE would otherwise carry over.
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  step(posix_spawnattr_setsigmask(attributes.get(), &none));
  step(posix_spawnattr_setsigdefault(attributes.get(), &pipe_signal));
  step(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  return failure;
}

kolmi::Expected<pid_t, int> spawn(const ChildCommand& command) {
  // An argument vector cannot carry a NUL byte; cutting the text there would pass
  // something other than what was asked for.
  if (holds_nul(command.program)) return kolmi::Unexpected(EINVAL);
  for (const auto& argument : command.arguments) {
    if (holds_nul(argument)) return kolmi::Unexpected(EINVAL);
  }

  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnActions actions;
  SpawnAttributes attributes;
  if (int failure = prepare(command.output, actions, attributes); failure != 0) return kolmi::Unexpected(failure);

  pid_t pid = 0;
  const int failure = posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
  if (failure != 0) return kolmi::Unexpected(failure);
  return pid;
}

void forget_child(GPid, gint, gpointer) {}

}  // namespace

kolmi::Expected<int, int> run_and_wait(const ChildCommand& command) {
  auto pid = spawn(command);
  if (!pid) return kolmi::Unexpected(pid.error());
  int status = 0;
  while (waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return kolmi::Unexpected(errno);
  }
  return status;
}

kolmi::Expected<void, int> start_detached(const ChildCommand& command) {
  auto pid = spawn(command);
  if (!pid) return kolmi::Unexpected(pid.error());
  // The watch waits for this one pid only, so children that others wait for are untouched.
  g_child_watch_add(*pid, forget_child, nullptr);
  return {};
}

}  // namespace kolmi::shell
