"""Start-up through the real binary: start address, page globals, title, WebKit switches, exit."""

import os

import shellpages
from harness.case import E2ETestCase

PANEL_PATH = "/app/inbox?standalone=1&sv=1.0.0.13"


class StartupTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())

    def start_and_report(self, *args, env=None, kind="globals"):
        shell = self.start_shell(*args, env=env or self.env)
        report = self.platform.wait_report(lambda r: r["report"].get("kind") == kind, timeout=30,
                                           what="the page's report")["report"]
        return shell, report

    def test_start_address_rule(self):
        web, host = self.origin(), self.hosts["web"]
        panel = web + PANEL_PATH
        self.platform.serve_page(host, "/app/other", shellpages.globals_page())
        cases = [
            ((), panel),
            ((web + "/app/other?x=1&y=2#part",), web + "/app/other?x=1&y=2#part"),
            (("https://" + host.upper() + "/app/other",), "https://" + host.upper() + "/app/other"),
            (("HTTPS://" + host + "/app/other",), "HTTPS://" + host + "/app/other"),
            (("https://" + host + ":8443/app/other",), "https://" + host + ":8443/app/other"),
            (("https://someone:secret@" + host + "/app/other",), "https://someone:secret@" + host + "/app/other"),
            (("http://" + host + "/app/other",), panel),
            ((self.origin("other") + "/app/other",), panel),
            ((self.origin("bare") + "/app/other",), panel),
            ((self.origin("foreign") + "/app/other",), panel),
            (("/app/other",), panel),
            (("inbox",), panel),
            (("--verbose",), panel),
            (("inbox", web + "/app/other"), panel),
            ((os.fsdecode(b"https://" + host.encode() + b"/app/\xff"),), panel),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.platform.reset()
                self.platform.serve_page(host, "/app/inbox", shellpages.globals_page())
                self.platform.serve_page(host, "/app/other", shellpages.globals_page())
                shell, report = self.start_and_report(*args)
                self.assertEqual(report["panel"], expected)
                self.assertEqual(report["href"].lower().replace("someone:secret@", ""),
                                 expected.lower().replace("someone:secret@", ""))
                shell.stop()

    def test_no_display_ends_with_status_101_and_a_message(self):
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        shell = self.start_shell(env=env)
        self.assertEqual(shell.wait(20), 101)
        self.assertIn("error while running kolmi desktop shell: cannot open display", shell.stderr())
