"""A Secret Service that stops answering (its process stopped) holds no window and no
switch longer than the secret store's time-out."""

import os
import signal
import time

import commandpages
from harness.wait import wait_until
from signinsupport import PREFIX, SigninCase

# The store's own bound is 3 s; the rest is the test's margin on a busy machine.
BOUND = 3.0
MARGIN = 4.0

# Both calls leave the page at once: the state query waits on the main thread, the window
# command is a task that reaches its window through the main thread after it.
BOTH = r"""
(function () {
  var api = window.__WEBSHELL__, t0 = performance.now();
  var state = api.invoke('kolmi_signin_state');
  var ctl = api.invoke('kolmi_window_ctl', {op: 'front'}).then(function (v) {
    return {value: v, ms: performance.now() - t0};
  }, function (e) { return {error: String(e), ms: performance.now() - t0}; });
  return Promise.all([state, ctl]).then(function (r) {
    return {state: r[0], ctl: r[1], ms: performance.now() - t0};
  });
})()
"""


class StuckStoreTest(SigninCase):
    def stuck_keyring(self):
        """A keyring of the test's own with a stored record, then stopped."""
        env = self.fresh_env("stuck")
        session = self.private_bus(env)
        self.store_record(env=env)
        keyring = session.processes[1]
        os.kill(keyring.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, keyring.pid, signal.SIGCONT)
        return env

    def test_the_state_switch_answers_within_the_bound(self):
        env = self.stuck_keyring()
        started = time.monotonic()
        shell = self.start_shell("--kolmi-signin-state", env=env)
        status = shell.wait(BOUND + MARGIN)
        self.assertLess(time.monotonic() - started, BOUND + MARGIN)
        self.assertEqual((status, shell.stdout()), (0, "shared sign-in: signed out\n"))

    def test_a_window_command_answers_while_the_state_query_waits(self):
        env = self.stuck_keyring()
        self.platform.serve_page(self.hosts["web"], "/app/inbox", commandpages.driver_page())
        started = time.monotonic()
        shell = self.start_shell(self.origin() + "/app/inbox?d=main", env=env)
        page = commandpages.PageDriver(self)
        page.wait_ready(timeout=BOUND + 40)
        wait_until(lambda: shell.stderr_lines(PREFIX), 10, "the start line")
        self.assertEqual(shell.stderr_lines(PREFIX), [PREFIX + "start: own sign-in (no-vault)"])
        self.assertLess(time.monotonic() - started, BOUND + 40)

        answer = page.js(BOTH, timeout=BOUND + MARGIN + 10)
        self.assertEqual(answer["state"], {"signed_in": False})
        self.assertNotIn("error", answer["ctl"])
        self.assertLess(answer["ctl"]["ms"], (BOUND + MARGIN) * 1000, "the window command waited past the bound")
