"""The start-up hand-off through the real binary: a stored shared sign-in opens the panel
signed in through a one-time ticket; every failure leaves the page to sign in by itself."""

import json
import os
import re
import subprocess
import time
import urllib.parse

import shellpages
from harness.platform_client import header
from harness.wait import wait_until
from signinsupport import PREFIX, REFRESH_TOKEN, SigninCase

PANEL_PATH = "/app/inbox?standalone=1&sv=1.0.0.13"
NEW_ACCESS = "at-handoff-access-0123456789"
NEW_REFRESH = "rt-handoff-rotated-0123456789"
PAGE_JS = "kolmiReport({kind: 'panel', href: location.href, panel: window.__QK_PANEL_URL, cookie: document.cookie});"
SECRET_CALLS = ["type='method_call',interface='org.freedesktop.Secret.Service',member='OpenSession'",
                "type='method_call',interface='org.freedesktop.Secret.Item',member='SetSecret'",
                "type='method_call',interface='org.freedesktop.Secret.Collection',member='CreateItem'"]

# A loopback address whose packets are dropped: a connection to it is never answered.
UNANSWERED = "127.0.0.3"
CONNECT_TIMEOUT = 4.0


def monitored_calls(text):
    """(member, [string arguments]) of each call that dbus-monitor printed."""
    calls = []
    for line in text.splitlines():
        if line.startswith("method call "):
            calls.append((re.search(r"member=(\w+)", line).group(1), []))
        elif calls and re.match(r'\s+string "', line):
            calls[-1][1].append(re.match(r'\s+string "(.*)"$', line).group(1))
    return calls


class HandoffTest(SigninCase):
    def setUp(self):
        super().setUp()
        self.extra_secrets |= {NEW_ACCESS, NEW_REFRESH}
        self.serve_panel()

    def serve_panel(self):
        for path in ("/app/inbox", "/app/other"):
            self.platform.serve_page(self.hosts["web"], path, shellpages.page(PAGE_JS))

    def refresh_answers(self, *answers):
        self.platform.script("/api/auth/refresh", *answers)

    def fresh_tokens(self, refresh_token=NEW_REFRESH):
        return {"status": 200, "json": {"token": NEW_ACCESS, "refreshToken": refresh_token}}

    def start_and_wait(self, *args, env=None):
        """The shell's start line and what the panel page then saw."""
        shell = self.start_shell(*args, env=env or self.env)
        report = self.platform.wait_report(lambda r: r["report"].get("kind") == "panel", timeout=40,
                                           what="the panel page")["report"]
        lines = wait_until(lambda: shell.stderr_lines(PREFIX), 10, "the start line")
        return shell, lines, report

    def test_a_stored_record_opens_the_panel_through_the_ticket(self):
        web = self.origin()
        for start, next_path in (((), PANEL_PATH), ((web + "/app/other?x=1&y=2#part",), "/app/other?x=1&y=2#part")):
            with self.subTest(start=start):
                self.platform.reset()
                self.serve_panel()
                self.store_record()
                self.refresh_answers(self.fresh_tokens())
                shell, lines, report = self.start_and_wait(*start)
                self.assertEqual(lines, [PREFIX + "start: shared session \u2192 ticket hand-off"])
                start_address = start[0] if start else web + PANEL_PATH
                self.assertEqual(report["panel"], start_address, "the page global keeps the start address")

                refresh, ticket, session = [r for r in self.platform.requests() if r["path"].startswith("/api/")][:3]
                self.assertEqual((refresh["path"], refresh["body"]),
                                 ("/api/auth/refresh", json.dumps({"refreshToken": REFRESH_TOKEN}, separators=(",", ":"))))
                self.assertIsNone(header(refresh, "Authorization"))
                self.assertEqual(ticket["path"], "/api/sso/ticket")
                self.assertEqual(header(ticket, "Authorization"), "Bearer " + NEW_ACCESS)
                self.assertEqual(session["path"], "/api/sso/session")
                query = urllib.parse.parse_qs(session["query"])
                self.assertEqual(query["next"], [next_path])
                self.assertIn("kolmi_session=" + urllib.parse.quote(query["ticket"][0]), report["cookie"])
                self.assertEqual(report["href"], web + next_path)
                self.assertEqual(json.loads(self.stored_text()),
                                 {"v": 1, "user_id": "user-1", "refresh_token": NEW_REFRESH,
                                  "updated_at": json.loads(self.stored_text())["updated_at"]})
                shell.stop()

    def test_every_failure_is_logged_and_the_page_signs_in_by_itself(self):
        ok = self.fresh_tokens()
        stored = "record user-1"
        cases = [
            # name, record stored, refresh answers, ticket answers, reason, record after, requests made
            ("no record", False, [], [], "no-record", "none", []),
            ("refresh refused", True, [{"status": 401, "json": {}}], [], "refused", "none", ["/api/auth/refresh"]),
            ("refresh forbidden", True, [{"status": 403}], [], "refused", "none", ["/api/auth/refresh"]),
            ("refresh fails", True, [{"status": 500, "json": ok["json"]}], [], "offline", stored,
             ["/api/auth/refresh"]),
            ("refresh not json", True, [{"status": 200, "body": "<html>"}], [], "offline", stored,
             ["/api/auth/refresh"]),
            ("refresh lacks a token", True, [{"status": 200, "json": {"token": NEW_ACCESS}}], [], "offline", stored,
             ["/api/auth/refresh"]),
            ("refresh dropped", True, [{"drop": "before-headers"}], [], "offline", stored, ["/api/auth/refresh"]),
            ("rotated token too short", True, [self.fresh_tokens("rt-0123456789a")], [], "no-vault", stored,
             ["/api/auth/refresh"]),
            ("ticket refused", True, [ok], [{"status": 401}], "refused", "none",
             ["/api/auth/refresh", "/api/sso/ticket"]),
            ("ticket fails", True, [ok], [{"status": 502}], "offline", stored,
             ["/api/auth/refresh", "/api/sso/ticket"]),
        ]
        for name, has_record, refresh, ticket, reason, after, paths in cases:
            with self.subTest(name):
                self.platform.reset()
                self.serve_panel()
                self.peer("forget")
                if has_record:
                    self.store_record()
                if refresh:
                    self.refresh_answers(*refresh)
                if ticket:
                    self.platform.script("/api/sso/ticket", *ticket)
                shell, lines, report = self.start_and_wait()
                self.assertEqual(lines, [PREFIX + "start: own sign-in (%s)" % reason])
                self.assertEqual(report["href"], self.origin() + PANEL_PATH)
                self.assertEqual(report["cookie"], "")
                self.assertEqual([r["path"] for r in self.api_requests()], paths)
                self.assertEqual(self.stored(), after)
                if name == "ticket fails":
                    self.assertEqual(json.loads(self.stored_text())["refresh_token"], NEW_REFRESH)
                if name == "rotated token too short":
                    self.assertEqual(json.loads(self.stored_text())["refresh_token"], REFRESH_TOKEN)
                shell.stop()

    def test_secrets_cross_the_bus_encrypted_and_as_text(self):
        env = self.fresh_env("watched")
        session = self.private_bus(env)
        self.store_record(env=env)
        monitor = self.start(["dbus-monitor", "--address", session.address, *SECRET_CALLS], env=env,
                             name="dbus-monitor")
        wait_until(lambda: "member=NameLost" in monitor.stdout(), 10, "the monitor to listen")
        self.refresh_answers(self.fresh_tokens())
        shell, lines, report = self.start_and_wait(env=env)
        self.assertEqual(lines, [PREFIX + "start: shared session \u2192 ticket hand-off"])
        text = wait_until(lambda: "member=SetSecret" in monitor.stdout() and monitor.stdout(), 10, "the store's call")

        calls = monitored_calls(text)
        sessions = [args for member, args in calls if member == "OpenSession"]
        self.assertGreaterEqual(len(sessions), 1, "the load and the store read and write secrets")
        self.assertEqual({args[0] for args in sessions}, {"dh-ietf1024-sha256-aes128-cbc-pkcs7"})
        # The rotated record replaces the stored item's secret.
        self.assertEqual([(member, args) for member, args in calls if member != "OpenSession"],
                         [("SetSecret", ["text/plain"])])
        self.assertNotIn(NEW_REFRESH, text, "the secret crossed the bus in the clear")

    def test_a_connection_that_is_never_answered_gives_up_after_the_connect_time_out(self):
        self.store_record()
        hosts = os.path.join(self.logdir, "hosts")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n%s %s\n" % (UNANSWERED, self.hosts["web"]))
        rule = ["INPUT", "-d", UNANSWERED, "-p", "tcp", "-j", "DROP"]
        subprocess.run(["iptables", "-A", *rule], check=True)
        self.addCleanup(subprocess.run, ["iptables", "-D", *rule], check=True)

        def dropped():
            out = subprocess.run(["iptables", "-L", "INPUT", "-n", "-v", "-x"], capture_output=True, text=True).stdout
            return sum(int(line.split()[0]) for line in out.splitlines() if UNANSWERED in line)

        # Only the shell sees the web host at that address: it gets a mount namespace of its own.
        started = time.monotonic()
        shell = self.start(["unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"', hosts,
                            self.shell_binary], name="kolmi-inbox")
        wait_until(dropped, 30, "the refresh's first packet")
        knocked = time.monotonic()
        lines = wait_until(lambda: shell.stderr_lines(PREFIX), CONNECT_TIMEOUT + 3, "the start line", interval=0.01)
        answered = time.monotonic()
        self.assertEqual(lines, [PREFIX + "start: own sign-in (offline)"])
        self.assertGreaterEqual(answered - started, CONNECT_TIMEOUT)
        self.assertLess(answered - knocked, CONNECT_TIMEOUT + 2, "well before the request's own 8 s")
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.stored(), "record user-1")

    def test_busy_and_no_vault(self):
        self.store_record()
        holder = self.hold_lock(4500)
        shell, lines, report = self.start_and_wait()
        self.assertEqual(lines, [PREFIX + "start: own sign-in (busy)"])
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(report["href"], self.origin() + PANEL_PATH)
        shell.stop()
        self.assertEqual(holder.wait(10), 0)

        env = dict(self.env)
        self.private_bus(env, secrets=False)
        self.platform.reset()
        self.serve_panel()
        shell, lines, report = self.start_and_wait(env=env)
        self.assertEqual(lines, [PREFIX + "start: own sign-in (no-vault)"])
        self.assertEqual(self.api_requests(), [])

    def test_shared_signin_off_makes_no_request(self):
        self.store_record()
        env = dict(self.env, KOLMI_SHARED_SIGNIN=" 0\n")
        shell, lines, report = self.start_and_wait(env=env)
        self.assertEqual(lines, [PREFIX + "start: off"])
        self.assertEqual(report["href"], self.origin() + PANEL_PATH)
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.stored(), "record user-1")

    def test_a_refresh_token_never_follows_a_redirect_off_its_origin(self):
        # Each target would hand out tokens, so a followed redirect could not go unnoticed.
        targets = [("foreign https", self.origin("foreign") + "/api/auth/refresh"),
                   ("panel host over http", self.origin(scheme="http") + "/api/auth/refresh")]
        for status in (307, 308):
            for name, target in targets:
                with self.subTest(status=status, target=name):
                    self.platform.reset()
                    self.serve_panel()
                    self.store_record()
                    self.refresh_answers({"status": status, "headers": {"Location": target}}, self.fresh_tokens())
                    shell, lines, report = self.start_and_wait()
                    self.assertEqual(lines, [PREFIX + "start: own sign-in (offline)"])
                    self.assertEqual(report["cookie"], "")
                    refreshes = [r for r in self.platform.requests() if r["path"] == "/api/auth/refresh"]
                    self.assertEqual([(r["scheme"], r["host"]) for r in refreshes], [("https", self.hosts["web"])])
                    self.assertEqual(self.stored(), "record user-1")
                    shell.stop()
