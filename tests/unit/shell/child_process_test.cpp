/*
 * Starts real system programs through run_and_wait and start_detached and checks what the caller
 * and the child each see. A run that started yields the raw wait status, which exit_status
 * decodes, while one that could not start yields an errno value. Output is checked by pointing
 * descriptor 1 at a scratch file for the length of a call.
 */
#include "shell/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "stand_ins.h"

namespace {

using kolmi::shell::ChildOutput;
using kolmi::shell::run_and_wait;
using kolmi::shell::start_detached;

// A child ended by a signal gives -1, which no expected exit code equals.
int exit_status(const kolmi::Expected<int, int>& run) {
  EXPECT_TRUE(run.has_value());
  return run.has_value() && WIFEXITED(*run) ? WEXITSTATUS(*run) : -1;
}

// What a child writes to the shell's standard output while `body` runs.
std::string captured_output(const std::function<void()>& body) {
  kolmi::test::TempDir scratch;
  const auto file = scratch.path() / "out";
  // Text still buffered by the test itself could otherwise be flushed into the file during `body`.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child inherits the descriptor, not the stdio stream, so descriptor 1 itself has to be
  // swapped.
  dup2(out, STDOUT_FILENO);
  close(out);
  body();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ChildProcess, OutputIsInheritedOrDiscarded) {
  // echo joins its arguments with a blank, so the blank before the newline shows that the empty
  // second argument arrived.
  EXPECT_EQ(captured_output([] { run_and_wait({"/usr/bin/echo", {"a b", ""}, ChildOutput::inherit}); }), "a b \n");
  EXPECT_EQ(captured_output([] { run_and_wait({"/usr/bin/echo", {"hidden"}, ChildOutput::discard}); }), "");
}

TEST(ChildProcess, WaitStatusAndStartErrors) {
  EXPECT_EQ(exit_status(run_and_wait({"/usr/bin/false", {}})), 1);
  EXPECT_EQ(run_and_wait({"kolmi-no-such-program", {}}).error(), ENOENT);
  EXPECT_EQ(start_detached({"/nonexistent/program", {}}).error(), ENOENT);
  // The string is three bytes long with a NUL in the middle. An argument ends at its first NUL, so
  // it is refused rather than passed on as "a".
  EXPECT_EQ(run_and_wait({"/usr/bin/echo", {std::string("a\0b", 3)}}).error(), EINVAL);
}

TEST(ChildProcess, OnlyTheStandardDescriptorsReachTheChild) {
  const int inheritable = open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GT(inheritable, 2);
  // The child resolves /proc/self to itself, so `test -e` answers 1 when this descriptor number is
  // not open there.
  const std::string own = "/proc/self/fd/" + std::to_string(inheritable);
  EXPECT_EQ(exit_status(run_and_wait({"/usr/bin/test", {"-e", "/proc/self/fd/0"}})), 0);
  EXPECT_EQ(exit_status(run_and_wait({"/usr/bin/test", {"-e", own}})), 1);
  close(inheritable);
}

}  // namespace
