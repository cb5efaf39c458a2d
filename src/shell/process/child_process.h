// Starting outside programs from an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "base/expected.h"

namespace kolmi::shell {

enum class ChildOutput {
  inherit,  // the child writes to the shell's own standard output and error
  discard,  // both go to the null device
};

struct ChildCommand {
  std::string program;  // a name looked up on PATH, or a path when it holds a "/"
  std::vector<std::string> arguments;  // everything after argv[0]
  ChildOutput output = ChildOutput::inherit;
};

// Standard input is always the shell's own; no other descriptor reaches the child.
// Errors are errno values: the child could not be started.

// Runs the child to its end; gives its wait status (see WIFEXITED and friends).
kolmi::Expected<int, int> run_and_wait(const ChildCommand& command);

// Starts the child and leaves it running. It is reaped from the default GLib main
// context once it ends, so a long-lived shell collects no finished children.
kolmi::Expected<void, int> start_detached(const ChildCommand& command);

}  // namespace kolmi::shell
