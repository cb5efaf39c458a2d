"""A Secret Service that stops answering (its process stopped) holds no window and no
switch longer than the secret store's time-out, and a write it never makes is a failure."""

import json
import os
import signal
import time

import commandpages
from harness.wait import wait_until
from signinsupport import PREFIX, REFRESH_TOKEN, SigninCase

# The store's own bound is 3 s; the rest is the test's margin on a busy machine.
BOUND = 3.0
MARGIN = 4.0
# The platform holds its answer this long: time to stop the keyring between the load and the write.
HELD = 2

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
    def keyring_with_record(self):
        """A keyring of the test's own with a stored record; its process, let go on at the test's end."""
        env = self.fresh_env("stuck")
        session = self.private_bus(env)
        self.store_record(env=env)
        keyring = session.processes[1]
        self.addCleanup(os.kill, keyring.pid, signal.SIGCONT)
        return env, keyring

    def stuck_keyring(self):
        env, keyring = self.keyring_with_record()
        os.kill(keyring.pid, signal.SIGSTOP)
        return env

    def stop_at_request(self, keyring, path):
        """Stops the keyring once the platform holds the request to `path`: after the load, before the write."""
        self.platform.wait_request(lambda r: r["path"] == path, timeout=40, what="the request to " + path)
        os.kill(keyring.pid, signal.SIGSTOP)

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

    def test_a_sign_out_whose_deletion_fails_keeps_the_record_and_writes_no_marker(self):
        env, keyring = self.keyring_with_record()
        self.platform.script("/api/auth/logout", {"json": {"ok": True}, "delay": HELD})
        sign_out = self.start_shell("--kolmi-signout", env=env)
        self.stop_at_request(keyring, "/api/auth/logout")
        status = sign_out.wait(HELD + BOUND + MARGIN)
        self.assertEqual((status, sign_out.stdout(), sign_out.stderr_lines("shared sign-in: ")),
                         (2, "", ["shared sign-in: sign-out failed (no-vault)"]))
        os.kill(keyring.pid, signal.SIGCONT)
        self.assertEqual(self.marker(env=env), 0, "no marker")
        self.assertEqual(self.stored(env=env), "record user-1")

    def test_a_rotated_record_that_cannot_be_stored_is_no_vault(self):
        rotated = {"token": "at-stuck-access-0123456789", "refreshToken": "rt-stuck-rotated-0123456789"}
        self.extra_secrets |= set(rotated.values())
        env, keyring = self.keyring_with_record()
        self.platform.script("/api/auth/refresh", {"json": rotated, "delay": HELD})
        shell = self.start_shell(env=env)
        self.stop_at_request(keyring, "/api/auth/refresh")
        lines = wait_until(lambda: shell.stderr_lines(PREFIX), HELD + BOUND + MARGIN, "the start line")
        self.assertEqual(lines, [PREFIX + "start: own sign-in (no-vault)"])
        report = self.platform.wait_report(lambda r: r["report"].get("kind") == "loaded", timeout=40,
                                           what="the panel page")["report"]
        self.assertEqual(report["cookie"], "")
        self.assertEqual([r["path"] for r in self.api_requests()], ["/api/auth/refresh"], "no ticket is minted")
        os.kill(keyring.pid, signal.SIGCONT)
        self.assertEqual(json.loads(self.stored_text(env=env))["refresh_token"], REFRESH_TOKEN)
