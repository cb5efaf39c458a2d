"""Sign-out elsewhere: another process signs out everywhere, and the running shell drops
its cookies and shows its start address."""

import statistics
import time

import commandpages
import shellpages
from harness.platform_client import header
from harness.wait import wait_until
from signinsupport import ELSEWHERE, PREFIX, QUIET, REACTION, WATCH_PERIOD, SigninCase

PANEL_PATH = "/app/inbox?standalone=1&sv=1.0.0.13"
PAGE_JS = "kolmiReport({kind: 'panel', href: location.href, cookie: document.cookie});"


class WatchTest(SigninCase):
    def setUp(self):
        super().setUp()
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.page(PAGE_JS))

    def panel_loads(self, since=0):
        return [r for r in self.platform.requests(since) if r["path"] == "/app/inbox"]

    def start_signed_in(self):
        self.store_record()
        self.platform.script("/api/auth/refresh", {"json": {"token": "at-watch-access-0123456789",
                                                            "refreshToken": "rt-watch-rotated-0123456789"}})
        self.extra_secrets |= {"at-watch-access-0123456789", "rt-watch-rotated-0123456789"}
        shell = self.start_shell(env=self.env)
        report = self.platform.wait_report(lambda r: r["report"].get("kind") == "panel", timeout=40,
                                           what="the panel page")["report"]
        self.assertIn("kolmi_session=", report["cookie"])
        return shell

    def wait_reload(self, shell, since, lines):
        """The next panel load after request `since`; the line must already be on standard error."""
        reload = wait_until(lambda: self.panel_loads(since), 30, "the panel to load again")[0]
        self.assertEqual(shell.stderr_lines(PREFIX).count(ELSEWHERE), lines, "the line comes before the load")
        return reload

    def test_a_sign_out_elsewhere_clears_the_cookies_and_shows_the_start_address(self):
        shell = self.start_signed_in()
        seen = len(self.platform.requests())
        sign_out = self.start([self.shell_binary, "--kolmi-signout"], env=self.env, name="second")
        self.assertEqual(sign_out.wait(20), 0)
        self.assertEqual(sign_out.stdout(), "shared sign-in: signed out (record removed)\n")
        marked = len(self.platform.requests())
        self.assertGreater(marked, seen, "the logout request")

        self.wait_reaction(lambda: shell.stderr_lines(PREFIX), 1, self.marker() / 1000)
        reload = self.wait_reload(shell, marked, 1)
        self.assertEqual(reload["query"], "standalone=1&sv=1.0.0.13")
        self.assertIsNone(header(reload, "Cookie"), "the browsing data is gone")
        report = self.platform.wait_report(lambda r: r["report"].get("kind") == "panel" and not r["report"]["cookie"],
                                           timeout=30, what="the reloaded page")["report"]
        self.assertEqual(report["href"], self.origin() + PANEL_PATH)

        settled = len(self.platform.requests())
        time.sleep(QUIET)
        self.assertEqual(self.panel_loads(settled), [], "the same marker is acted on once")
        self.assertEqual(shell.stderr_lines(PREFIX).count(ELSEWHERE), 1)

        written_at = time.time()
        self.assertEqual(self.peer("write-marker", str(self.marker() + 1000)), "written")
        self.wait_reaction(lambda: shell.stderr_lines(PREFIX), 2, written_at)
        self.wait_reload(shell, settled, 2)

        settled = len(self.platform.requests())
        self.assertEqual(self.peer("write-marker", "5"), "written")
        time.sleep(QUIET)
        self.assertEqual(self.panel_loads(settled), [], "a smaller marker is nothing new")
        self.assertEqual(shell.stderr_lines(PREFIX).count(ELSEWHERE), 2)

    def test_the_main_window_gaining_the_focus_checks_at_once(self):
        # The watcher alone answers only at its next check, half a period later on average.
        shell = self.start_shell(env=self.env)
        self.platform.wait_report(lambda r: r["report"].get("kind") == "panel", timeout=40, what="the panel page")
        main = self.windows.wait_for(lambda w: w["pid"] == shell.pid and w["title"] == "Inbox", what="the main window")
        self.start(["xmessage", "-title", "kolmi-other", "another window"], name="xmessage")
        other = self.windows.wait_for(lambda w: w["title"] == "kolmi-other", what="another window")
        reactions, marker = [], self.marker()
        for _ in range(20):
            self.windows.activate(other["id"])
            wait_until(lambda: self.windows.active() == other["id"], 10, "the other window in front")
            seen = shell.stderr_lines(PREFIX).count(ELSEWHERE)
            marker = max(marker + 1, int(time.time() * 1000))
            started = time.monotonic()
            self.assertEqual(self.peer("write-marker", str(marker)), "written")
            self.windows.activate(main["id"])
            wait_until(lambda: shell.stderr_lines(PREFIX).count(ELSEWHERE) > seen, REACTION, "the reaction to the marker",
                       interval=0.005)
            reactions.append(round(time.monotonic() - started, 3))
        self.assertLess(statistics.median(reactions), WATCH_PERIOD / 4, reactions)

    def test_a_sign_out_before_the_start_is_known_already(self):
        self.assertEqual(self.peer("write-marker", str(int(time.time() * 1000))), "written")
        shell = self.start_shell(env=self.env)
        self.platform.wait_report(lambda r: r["report"].get("kind") == "panel", timeout=40, what="the panel page")
        loaded = len(self.platform.requests())
        time.sleep(QUIET)
        self.assertEqual(shell.stderr_lines(PREFIX), [PREFIX + "start: own sign-in (no-record)"])
        self.assertEqual(self.panel_loads(loaded), [])

    def test_no_watcher_when_shared_signin_is_off(self):
        env = dict(self.env, KOLMI_SHARED_SIGNIN="0")
        shell = self.start_shell(env=env)
        self.platform.wait_report(lambda r: r["report"].get("kind") == "panel", timeout=40, what="the panel page")
        loaded = len(self.platform.requests())
        self.assertEqual(self.peer("write-marker", str(int(time.time() * 1000))), "written")
        time.sleep(QUIET)
        self.assertEqual(shell.stderr_lines(PREFIX), [PREFIX + "start: off"])
        self.assertEqual(self.panel_loads(loaded), [])

    def test_the_watcher_ends_with_the_main_window(self):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", commandpages.driver_page())
        shell = self.start_shell(self.origin() + "/app/inbox?d=main", env=self.env)
        main = commandpages.PageDriver(self)
        main.wait_ready(timeout=40)
        self.assertIsNone(main.value("kolmi_open_window", {"url": self.origin() + "/app/inbox?d=battle",
                                                            "label": "kolmi-battle-1"}))
        commandpages.PageDriver(self, "battle").wait_ready()
        main_window = self.windows.wait_for(lambda w: w["pid"] == shell.pid and w["title"] == "Inbox",
                                            what="the main window")
        main.send({"command": "kolmi_window_ctl", "args": {"op": "close"}})
        self.windows.wait_gone(main_window["id"])
        time.sleep(QUIET)
        self.assertEqual(self.peer("write-marker", str(int(time.time() * 1000))), "written")
        time.sleep(QUIET)
        self.assertIsNone(shell.returncode, "the further window keeps the shell running")
        self.assertNotIn(ELSEWHERE, shell.stderr_lines(PREFIX), "no check runs once the main window is gone")
