"""unittest inside the sandbox: per-test deadline, logs kept for failures, plain closing line."""

import os
import shutil
import signal
import stat
import sys
import time
import unittest
import uuid

from . import settings


class TestDeadline(AssertionError):
    pass


def _on_alarm(_signum, _frame):
    raise TestDeadline("the test ran past its deadline of %s s" % os.environ["KOLMI_E2E_TEST_TIMEOUT"])


class KeepingResult(unittest.TextTestResult):
    """Arms a deadline per test and keeps the logs of every test that did not pass."""

    box = None
    keep_root = None

    def startTest(self, test):
        self._failed_before = len(self.failures) + len(self.errors) + len(self.unexpectedSuccesses)
        signal.alarm(int(os.environ["KOLMI_E2E_TEST_TIMEOUT"]))
        self._started = time.monotonic()
        super().startTest(test)

    def _write_status(self, test, status):
        # The time each test takes, so that slow ones are seen.
        super()._write_status(test, "%s (%.2f s)" % (status, time.monotonic() - self._started))

    def stopTest(self, test):
        signal.alarm(0)
        super().stopTest(test)
        if len(self.failures) + len(self.errors) + len(self.unexpectedSuccesses) > self._failed_before:
            self._keep(test)

    def _keep(self, test):
        target = os.path.join(self.keep_root, test.id())
        source = getattr(test, "logdir", None)
        if source and os.path.isdir(source):
            _copy_logs(source, target)
        _copy_logs(self.box.logs, os.path.join(target, "sandbox"))
        self.stream.writeln("e2e: logs of %s kept in %s" % (test.id(), target))
        self.stream.flush()


def _copy_logs(source, target):
    """Regular files and links only (sockets and fifos cannot be copied); caches are left out."""
    for root, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if d != ".cache"]
        into = os.path.join(target, os.path.relpath(root, source))
        os.makedirs(into, exist_ok=True)
        for name in files:
            path = os.path.join(root, name)
            try:
                if os.path.islink(path):
                    os.symlink(os.readlink(path), os.path.join(into, name))
                elif stat.S_ISREG(os.lstat(path).st_mode):
                    shutil.copy2(path, into)
            except OSError as e:
                print("e2e: could not keep %s: %s" % (path, e), file=sys.stderr)


def _case(test):
    return getattr(test, "test_case", test)


def _keep_root():
    base = os.environ.get("KOLMI_E2E_LOGS") or os.path.join(settings.E2E_DIR, "logs")
    return os.path.join(base, time.strftime("%Y%m%d-%H%M%S-") + uuid.uuid4().hex[:6])


def run_tests(box, args):
    tests_dir = os.environ.get("KOLMI_E2E_TESTS_DIR") or settings.E2E_DIR
    timeout = os.environ.get("KOLMI_E2E_TEST_TIMEOUT", "120")
    KeepingResult.keep_root = _keep_root()
    # The tests see only the sandbox's clean environment.
    os.environ.clear()
    os.environ.update(box.env)
    os.environ["KOLMI_E2E_TEST_TIMEOUT"] = timeout
    os.chdir(tests_dir)
    sys.path.insert(0, tests_dir)
    signal.signal(signal.SIGALRM, _on_alarm)
    KeepingResult.box = box
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2, resultclass=KeepingResult)
    program = unittest.main(module=None, argv=["tests/e2e/run", *args], testRunner=runner, exit=False)
    result = program.result
    # A test with failing sub-tests counts once.
    failed_ids = {_case(t).id() for t, _ in result.failures + result.errors}
    failed_ids |= {_case(t).id() for t in result.unexpectedSuccesses}
    skipped_ids = {_case(t).id() for t, _ in result.skipped} - failed_ids
    failed, skipped = len(failed_ids), len(skipped_ids)
    passed = result.testsRun - failed - skipped
    print("e2e: %d passed, %d failed, %d skipped" % (passed, failed, skipped), flush=True)
    return 0 if failed == 0 and result.testsRun > 0 else 1
