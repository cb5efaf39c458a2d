// Starting a downloaded installer, and ending the shell once it runs so it can be replaced.
#pragma once

#include <filesystem>
#include <functional>

#include "base/expected.h"

namespace kolmi::shell {

struct ExitScheduler {
  // Asks the event loop to end with this exit code; false when it cannot be reached.
  // Called from a thread of its own.
  std::function<bool(int exit_code)> request_exit;
  // The framework's clean-up, run before the process ends by itself when the request fails.
  std::function<void()> clean_up;
};

// Starts the installer at `path` the way its kind needs: ".exe" and ".msi" run with
// "/S /UPDATE /R", ".appimage" is made 0755 and run, anything else goes to "xdg-open".
// Not waited for. Errors are errno values.
kolmi::Expected<void, int> start_installer(const std::filesystem::path& path);

// Ends the shell with status 0 about 0.9 s from now, from a detached thread.
void exit_after_installer(const ExitScheduler& exit);

}  // namespace kolmi::shell
