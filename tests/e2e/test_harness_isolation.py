"""Self-check of isolation: a second sandbox beside this one, and a hung test torn down."""

import os
import subprocess
import textwrap

from harness.case import E2ETestCase
from harness.settings import E2E_DIR

HUNG_TESTS = textwrap.dedent("""
    import subprocess
    import time
    from harness.case import E2ETestCase

    class Hang(E2ETestCase):
        def test_hangs(self):
            self.start(["sleep", "%(marker)s"], name="sleeper")
            # Detached from everything the test knows: only the namespace's end can stop it.
            subprocess.Popen(["setsid", "sleep", "%(marker)s"])
            time.sleep(600)

        def test_passes(self):
            pass
""")


def processes_with(marker):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


class IsolationTest(E2ETestCase):
    def nested(self, entry, args, env_extra, timeout=60):
        env = dict(self.env, **env_extra)
        return subprocess.run([os.path.join(E2E_DIR, entry), *args], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=timeout)

    def test_a_second_sandbox_has_its_own_platform_and_leaves_nothing(self):
        script = ('curl -sS -o /dev/null -w "%{http_code}\\n" "$KOLMI_TEST_PLATFORM/pages/hello.html"; '
                  'echo "$DISPLAY"; exit 7')
        done = self.nested("sandbox", ["sh", "-c", script], {})
        self.assertEqual(done.returncode, 7, done.stdout)
        self.assertEqual(done.stdout.splitlines(), ["200", self.sandbox["display"]])
        self.assertEqual(self.platform.requests(), [])
        self.assertEqual([p for p in processes_with("platform_server.py")], processes_with("platform_server.py")[:1])

    def test_a_hung_test_ends_at_its_deadline_with_its_logs_kept(self):
        marker = str(1000 + os.getpid())
        tests = os.path.join(self.logdir, "hung-tests")
        kept = os.path.join(self.logdir, "kept")
        os.makedirs(tests)
        with open(os.path.join(tests, "test_hang.py"), "w") as f:
            f.write(HUNG_TESTS % {"marker": marker})
        done = self.nested("run", [], {"KOLMI_E2E_TESTS_DIR": tests, "KOLMI_E2E_LOGS": kept,
                                       "KOLMI_E2E_TEST_TIMEOUT": "1"})
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("past its deadline", done.stdout)
        self.assertEqual(done.stdout.splitlines()[-1], "e2e: 1 passed, 1 failed, 0 skipped")
        (line,) = [l for l in done.stdout.splitlines() if l.startswith("e2e: logs of test_hang.Hang.test_hangs")]
        folder = line.split(" kept in ")[1]
        self.assertTrue(folder.startswith(kept))
        self.assertTrue(os.path.exists(os.path.join(folder, "sleeper.stdout")))
        self.assertTrue(os.path.exists(os.path.join(folder, "sandbox", "platform.log")))
        self.assertEqual(processes_with(marker), [])
