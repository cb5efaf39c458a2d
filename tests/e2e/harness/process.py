"""Child processes of a test: own process group, output in the test's log folder."""

import os
import signal
import subprocess

from .wait import DeadlineExceeded


class Process:
    def __init__(self, argv, env, logdir, name, cwd=None, stdin=subprocess.DEVNULL):
        self.argv = list(argv)
        self.name = name
        self.stdout_path = os.path.join(logdir, name + ".stdout")
        self.stderr_path = os.path.join(logdir, name + ".stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(self.argv, env=env, cwd=cwd, stdin=stdin, stdout=out,
                                         stderr=err, start_new_session=True)
        self.pid = self.proc.pid

    @property
    def returncode(self):
        return self.proc.poll()

    def wait(self, timeout=10):
        """The exit status; fails the test when the process is still running at the deadline."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DeadlineExceeded("%s still running after %.1f s" % (self.name, timeout)) from None

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr_lines(self, prefix=""):
        return [line for line in self.stderr().splitlines() if line.startswith(prefix)]

    def signal_group(self, signum):
        try:
            os.killpg(self.pid, signum)
        except ProcessLookupError:
            pass

    def stop(self, grace=3):
        """Ends the process and everything in its group (web processes included)."""
        if self.proc.poll() is None:
            self.signal_group(signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        self.signal_group(signal.SIGKILL)
        if self.proc.poll() is None:
            self.proc.wait()


def stop_all(processes):
    """Ends processes in reverse start order: a polite signal first, a kill after 3 s."""
    for proc in reversed(processes):
        if proc.poll() is None:
            proc.terminate()
    for proc in reversed(processes):
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
