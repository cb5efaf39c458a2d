"""Shared pieces of the sign-in e2e tests: the test peer ("another app"), the stored
record, the marker, and the check that no secret reaches any output."""

import glob
import json
import os
import re
import subprocess
import time
import urllib.parse

from harness.case import E2ETestCase
from harness.platform_client import header
from harness.wait import wait_until

PREFIX = "[kolmi-signin] "
ELSEWHERE = PREFIX + "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
WATCH_PERIOD = 1.5
# A marker written just after the watcher started is seen at its first check (one period
# after the start) or at the next one; the rest is the margin of a busy machine.
REACTION = 2 * WATCH_PERIOD + 2.0
# Long enough for two checks that should not act to have run.
QUIET = 2 * WATCH_PERIOD + 0.5
REFRESH_TOKEN = "rt-stored-0123456789abcdef"
# What the fake platform hands out: "rt-…" and "at-…" tokens; tickets show up in requests.
ISSUED = re.compile(r"\b(?:rt|at)-[A-Za-z0-9_-]{16,}")


class SigninCase(E2ETestCase):
    """Each test starts with no shared record; at its end no process output holds a secret."""

    def setUp(self):
        super().setUp()
        self.peer_binary = os.path.join(self.settings["build_dir"], "tests", "tools", "kolmi-signin-peer")
        if not os.path.exists(self.peer_binary):
            self.skipTest("the test peer is not built: %s" % self.peer_binary)
        self.extra_secrets = set()
        self.assertEqual(self.peer("forget"), "forgotten")
        self.addCleanup(self.assert_no_secret_in_output)

    def peer(self, *args, env=None):
        """Runs the peer to its end; its one word."""
        done = subprocess.run([self.peer_binary, *args], env=env or self.env, capture_output=True, text=True,
                              timeout=30)
        return done.stdout.strip()

    def start_peer(self, *args, env=None):
        return self.start([self.peer_binary, *args], env=env or self.env, name="peer")

    def hold_lock(self, milliseconds, env=None):
        """Another app holding the device lock (renewing its file's time) until the test ends."""
        holder = self.start_peer("hold-lock", str(milliseconds), env=env)
        wait_until(lambda: "locked" in holder.stdout(), 10, "the peer to take the lock")
        return holder

    def store_record(self, user="user-1", refresh_token=REFRESH_TOKEN, env=None):
        self.extra_secrets.add(refresh_token)
        self.assertEqual(self.peer("store", user, refresh_token, env=env), "stored")

    def stored(self, env=None):
        """"record USER", "none" or "store-failure"."""
        return self.peer("load", env=env)

    def stored_text(self, env=None):
        """The secret of the shared entry as another program finds it, or ""."""
        done = subprocess.run(["secret-tool", "lookup", "service", self.settings["signin_service"],
                               "username", "shared"], env=env or self.env, capture_output=True, text=True,
                              timeout=30)
        return done.stdout

    def marker(self, env=None):
        return int(self.peer("read-marker", env=env))

    def wait_reaction(self, lines, count, written_at):
        """Waits for the `count`th ELSEWHERE line in lines(), due within REACTION s of a marker
        written at `written_at` (wall clock: a sign-out writes the time of its clock)."""
        wait_until(lambda: lines().count(ELSEWHERE) >= count, max(0.0, written_at + REACTION - time.time()),
                   "the reaction to the marker")
        self.assertLessEqual(time.time() - written_at, REACTION)

    def api_requests(self):
        return [r for r in self.platform.requests() if r["path"].startswith("/api/")]

    def secrets_seen(self):
        """Every ticket and token that crossed the fake platform in this test."""
        found = set(self.extra_secrets)
        for request in self.platform.requests():
            auth = header(request, "Authorization") or ""
            if auth.startswith("Bearer "):
                found.add(auth[len("Bearer "):])
            for value in urllib.parse.parse_qs(request.get("query") or "").get("ticket", []):
                found.add(value)
            try:
                body = json.loads(request.get("body") or "null")
            except ValueError:
                body = None
            if isinstance(body, dict):
                for key in ("ticket", "refreshToken"):
                    if isinstance(body.get(key), str):
                        found.add(body[key])
        return {s for s in found if len(s) >= 8}

    def assert_no_secret_in_output(self):
        secrets = self.secrets_seen()
        for path in glob.glob(os.path.join(self.logdir, "**", "*.std*"), recursive=True):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            leaked = [s for s in secrets if s in text] + ISSUED.findall(text)
            self.assertEqual(leaked, [], "a secret in %s" % path)
