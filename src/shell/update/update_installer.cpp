#include "shell/update/update_installer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "shell/process/child_process.h"
#include "shell/update/update_name.h"

namespace kolmi::shell {
namespace {

constexpr auto kExitDelay = std::chrono::milliseconds(900);

ChildCommand installer_command(const std::filesystem::path& path) {
  switch (installer_kind(path.filename().string()).value_or(InstallerKind::deb)) {
    case InstallerKind::exe:
    case InstallerKind::msi:
      return {path.string(), {"/S", "/UPDATE", "/R"}, ChildOutput::discard};
    case InstallerKind::appimage:
      // Best effort: when the bits cannot be set, starting it reports the real problem.
      chmod(path.c_str(), 0755);
      return {path.string(), {}, ChildOutput::discard};
    case InstallerKind::deb:
      break;
  }
  return {"xdg-open", {path.string()}, ChildOutput::discard};
}

}  // namespace

kolmi::Expected<void, int> start_installer(const std::filesystem::path& path) {
  return start_detached(installer_command(path));
}

void exit_after_installer(const ExitScheduler& exit) {
  std::thread([exit] {
    std::this_thread::sleep_for(kExitDelay);
    if (exit.request_exit && exit.request_exit(0)) return;
    if (exit.clean_up) exit.clean_up();
    std::fflush(nullptr);
    // Not std::exit: static destructors would run under the feet of the main thread.
    _exit(0);
  }).detach();
}

}  // namespace kolmi::shell
