"""Page checks of the own page and new instances of the program, through the real binary."""

import os

import commandpages
from harness.case import E2ETestCase

GATE_REFUSED = "gate: not the application's own page"
READY_REFUSED = "ready: not the application's own page"


def shell_processes(binary):
    """Pids of the processes running the shell binary, with their argument vectors."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) != binary:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                found[int(entry)] = [a.decode() for a in f.read().split(b"\0")[:-1]]
        except OSError:
            continue
    return found


class PageChecksTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        for role in ("web", "other"):
            self.platform.serve_page(self.hosts[role], "/app/inbox", commandpages.driver_page())
        self.platform.serve_page(self.hosts["web"], "/deep/other/path", commandpages.driver_page())
        self.shell = self.start_shell(self.origin() + "/app/inbox?d=main", env=self.env)
        self.main = commandpages.PageDriver(self)
        self.main.wait_ready()
        self.window = self.windows.wait_for(lambda w: w["pid"] == self.shell.pid, timeout=30, what="the main window")

    def answer(self, page, command, args=None):
        reply = page.call(command, args)
        return reply["value"] if reply["ok"] else reply["error"]

    def navigate(self, page, address, tag):
        page.send({"js": "location.href = %r" % address})
        return commandpages.PageDriver(self, tag)

    def test_gate_and_ready_answer_the_own_page_only(self):
        state = self.windows.state(self.window["id"])
        for command in ("kolmi_gate_show", "kolmi_gate_open", "kolmi_app_ready"):
            self.assertIsNone(self.answer(self.main, command))
        self.assertEqual(self.windows.state(self.window["id"]), state)

        # Any path of the panel's host in the main window is the own page.
        deep = self.navigate(self.main, self.origin() + "/deep/other/path?d=deep#x", "deep")
        deep.wait_ready()
        self.assertIsNone(self.answer(deep, "kolmi_app_ready"))
        self.assertIsNone(self.answer(deep, "kolmi_gate_open"))

        # The same window on a sub-domain is admitted, but is not the own page.
        away = self.navigate(deep, self.origin("other") + "/app/inbox?d=away", "away")
        away.wait_ready()
        self.assertEqual(self.answer(away, "kolmi_gate_open"), GATE_REFUSED)
        self.assertEqual(self.answer(away, "kolmi_gate_show"), GATE_REFUSED)
        self.assertEqual(self.answer(away, "kolmi_app_ready"), READY_REFUSED)
        self.assertEqual(self.windows.state(self.window["id"]), state)

        # A further window on the panel page is not the main window.
        self.assertIsNone(self.answer(away, "kolmi_open_window",
                                      {"url": self.origin() + "/app/inbox?d=battle", "label": "kolmi-battle-1"}))
        battle = commandpages.PageDriver(self, "battle")
        battle.wait_ready()
        self.assertEqual(self.answer(battle, "kolmi_gate_show"), GATE_REFUSED)
        self.assertEqual(self.answer(battle, "kolmi_app_ready"), READY_REFUSED)

    def test_open_app_window_starts_the_program_again_on_the_serialised_address(self):
        binary = os.path.realpath(self.shell_binary)
        web_host = self.hosts["web"]
        cases = [("https://" + web_host.upper() + ":443/app/inbox?d=second", "second",
                  self.origin() + "/app/inbox?d=second"),
                 (self.origin(port=8443) + "/app/inbox?d=port", "port", self.origin(port=8443) + "/app/inbox?d=port")]
        for url, tag, serialised in cases:
            with self.subTest(url=url):
                before = shell_processes(binary)
                self.assertIsNone(self.answer(self.main, "kolmi_open_app_window", {"url": url}))
                page = commandpages.PageDriver(self, tag).wait_ready()
                self.assertEqual(page["href"], serialised)
                self.assertEqual(page["panel"], serialised)
                started = {pid: argv for pid, argv in shell_processes(binary).items() if pid not in before}
                self.assertEqual(list(started.values()), [[binary, serialised]])
                new_pid = next(iter(started))
                self.assertEqual(self.parent_of(new_pid), self.shell.pid)
                self.windows.wait_for(lambda w: w["pid"] == new_pid, timeout=30, what="the new instance's window")

        # Each new instance writes to the first one's output: its start line is there too.
        self.assertEqual(len(self.shell.stderr_lines("[kolmi-signin] start: ")), 1 + len(cases))
        # The new instance is a program of its own: closing the first leaves it running.
        self.windows.close(self.window["id"])
        self.assertEqual(self.shell.wait(15), 0)
        self.assertEqual(len(shell_processes(binary)), 2)

    def parent_of(self, pid):
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])

    def test_open_app_window_refusals_start_nothing(self):
        binary = os.path.realpath(self.shell_binary)
        web_host = self.hosts["web"]
        cases = [("http://" + web_host + "/app/inbox", "foreign host refused"),
                 (self.origin("other") + "/app/inbox", "foreign host refused"),
                 (self.origin("bare") + "/app/inbox", "foreign host refused"),
                 ("file:///app/inbox", "foreign host refused"),
                 ("/app/inbox", "bad address"),
                 ("inbox", "bad address"),
                 ("", "bad address")]
        for url, error in cases:
            with self.subTest(url=url):
                self.assertEqual(self.answer(self.main, "kolmi_open_app_window", {"url": url}), error)
        for args in ({}, {"url": None}, {"url": 443}):
            with self.subTest(args=args):
                error = self.answer(self.main, "kolmi_open_app_window", args)
                self.assertIn("kolmi_open_app_window", error)
                self.assertIn("url", error)
        # A start would have happened before the answer.
        self.assertEqual(list(shell_processes(binary)), [self.shell.pid])
