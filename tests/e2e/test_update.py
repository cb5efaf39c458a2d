"""The self-update commands through the real binary: names, pieces, progress, installers, exit."""

import base64
import os
import stat
import time

import commandpages
from harness import standins, users
from harness.case import E2ETestCase
from harness.wait import wait_until

NOT_OWN_PAGE = "update: not the application's own page"
HELD_ELSEWHERE = "update: another instance is downloading this installer"

LISTEN_JS = """
window.__WEBSHELL__.listen('kolmi://update-progress', function (e) {
  kolmiReport({kind: 'progress', tag: %r, payload: e.payload});
}).then(function () { return true; })
"""


class UpdateTest(E2ETestCase):
    def start_updating_shell(self, env=None, argv_wrapper=None):
        # Stand-ins and recording installers mark both streams, which must not reach the shell's.
        env = dict(env or self.env, **{standins.MARK_VARIABLE: "1"})
        self.folder = os.path.join(env["TMPDIR"], "kolmi-update")
        self.platform.serve_page(self.hosts["web"], "/app/inbox", commandpages.driver_page())
        argv = [self.shell_binary, self.origin() + "/app/inbox?d=main"]
        if argv_wrapper:
            argv = argv_wrapper(argv)
        self.shell = self.start(argv, env=env, name="kolmi-inbox")
        self.page = commandpages.PageDriver(self)
        self.page.wait_ready()

    def answer(self, command, args=None, page=None):
        reply = (page or self.page).call(command, args)
        return reply["value"] if reply["ok"] else reply["error"]

    def begin(self, filename, total=None, page=None):
        args = {"filename": filename}
        if total is not None:
            args["total"] = total
        return self.answer("kolmi_update_begin", args, page)

    def chunk(self, data, page=None):
        return self.answer("kolmi_update_chunk", {"data": data}, page)

    def send_file(self, filename, content, pieces=2):
        self.assertEqual(self.begin(filename, len(content)), os.path.join(self.folder, filename))
        step = max(1, -(-len(content) // pieces))
        for start in range(0, len(content), step):
            self.chunk(base64.b64encode(content[start:start + step]).decode())

    def assert_output_discarded(self, program, runs):
        output = self.shell.stdout() + self.shell.stderr()
        for run in runs:
            for stream in ("stdout", "stderr"):
                self.assertNotIn(standins.marker_line(program, run["pid"], stream), output)

    def test_names_kinds_and_totals(self):
        self.start_updating_shell()
        names = [("C:\\Users\\me\\Downloads\\Setup.EXE", "Setup.EXE"),
                 ("../../etc/passwd.deb", "passwd.deb"),
                 ("...app v2 (final).AppImage..", "appv2final.AppImage"),
                 ("tool.MSI", "tool.MSI"),
                 ("a" * 124 + ".deb", "a" * 124 + ".deb")]
        for filename, name in names:
            with self.subTest(filename=filename):
                self.assertEqual(self.begin(filename), os.path.join(self.folder, name))
                self.assertEqual(os.path.getsize(os.path.join(self.folder, name)), 0)
        refused = [("installer.tar.gz", "unsupported installer kind"),
                   ("\u540d\u524d.deb", "unsupported installer kind"),
                   ("dir/", "bad installer name"),
                   ("...", "bad installer name"),
                   ("a" * 125 + ".deb", "bad installer name")]
        for filename, error in refused:
            with self.subTest(filename=filename):
                self.assertEqual(self.begin(filename), error)
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(name for _, name in names))
        self.assertEqual(stat.S_IMODE(os.stat(self.folder).st_mode), 0o700)

        for total in (-1, 12.5, "12", [12], True):
            with self.subTest(total=total):
                error = self.begin("never.deb", total)
                self.assertIn("kolmi_update_begin", error)
                self.assertIn("total", error)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "never.deb")))
        self.assertEqual(self.answer("kolmi_update_begin", {"filename": "null.deb", "total": None}),
                         os.path.join(self.folder, "null.deb"))
        self.assertEqual(self.answer("kolmi_update_begin", {})[:len("kolmi_update_begin")], "kolmi_update_begin")

    def test_pieces_decode_by_the_base64_rules_and_report_progress(self):
        self.start_updating_shell()
        self.assertTrue(self.page.js(LISTEN_JS % "main"))
        self.assertEqual(self.chunk("QUJD"), "no download in progress")
        self.assertEqual(self.answer("kolmi_update_install"), "no download in progress")
        self.begin("pieces.deb")
        cases = [("QUJD", 3), ("QU\nJD", 6), ("QQ==", 7), ("QQ", 8), ("Q", 8), ("QQ==QUJD", 9), (" \tQ\rQ", 10),
                 ("QQ-", "bad base64"), ("QQ_", "bad base64"), ("QQ\u00e9", "bad base64"), ("", 10)]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(self.chunk(data), expected)
        with open(os.path.join(self.folder, "pieces.deb"), "rb") as f:
            self.assertEqual(f.read(), b"ABCABCAAAA")
        for args in ({}, {"data": 5}, {"data": None}):
            with self.subTest(args=args):
                self.assertIn("data", self.answer("kolmi_update_chunk", args))

        # A total of 3: rounded shares, capped at 100, and the size check at install.
        self.begin("share.deb", 3)
        self.assertEqual([self.chunk("QQ"), self.chunk("QQ"), self.chunk("QUJD")], [1, 2, 5])
        self.assertEqual(self.answer("kolmi_update_install"), "size mismatch")
        events = wait_until(lambda: (lambda e: len(e) >= 11 and e)(
            [r["report"]["payload"] for r in self.platform.reports() if r["report"].get("kind") == "progress"]),
            10, "eleven progress events")
        self.assertEqual(events[:8], [{"received": n, "total": 0, "percent": -1} for n in (3, 6, 7, 8, 8, 9, 10, 10)])
        self.assertEqual(events[8:], [{"received": 1, "total": 3, "percent": 33},
                                      {"received": 2, "total": 3, "percent": 67},
                                      {"received": 5, "total": 3, "percent": 100}])
        self.assertTrue(all(list(e) == ["received", "total", "percent"] for e in events), "payload keys in order")

    def test_a_deb_goes_to_the_opener_and_the_shell_exits_after_the_reply(self):
        self.start_updating_shell()
        self.send_file("kolmi-inbox_2.0.0_amd64.deb", b"not really a package")
        path = os.path.join(self.folder, "kolmi-inbox_2.0.0_amd64.deb")
        # Two installs in a row: both start the opener, the first exit ends the program.
        self.page.send({"command": "kolmi_update_install", "args": {}})
        self.page.send({"command": "kolmi_update_install", "args": {}})
        replies = wait_until(lambda: (lambda r: len(r) == 2 and r)(
            [r for r in self.platform.reports() if r["report"].get("kind") == "result" and r["report"]["n"] >= 3]),
            10, "both install replies")
        self.assertEqual([r["report"]["value"] for r in replies], [path, path])
        status = self.shell.wait(15)
        ended = time.time()
        self.assertEqual(status, 0)
        opened = self.standin_log("xdg-open")
        self.assertEqual([run["argv"][1:] for run in opened], [[path], [path]])
        self.assert_output_discarded("xdg-open", opened)
        self.assertLess(replies[0]["time"], ended)
        self.assertGreaterEqual(ended - opened[0]["time"], 0.9)

    def test_an_appimage_is_made_executable_and_started_and_an_exe_cannot_start(self):
        self.start_updating_shell()
        self.send_file("setup.exe", standins.recording_installer("exe-installer"))
        self.assertEqual(self.answer("kolmi_update_install"),
                         "Failed to start installer: Permission denied (os error 13)")
        self.assertEqual(self.standin_log("exe-installer"), [])
        self.assertIsNone(self.shell.returncode)

        self.send_file("Tool.AppImage", standins.recording_installer("appimage-installer"), pieces=3)
        path = os.path.join(self.folder, "Tool.AppImage")
        self.assertEqual(self.answer("kolmi_update_install"), path)
        started = self.wait_standin("appimage-installer")
        self.assertEqual(started[0]["argv"], [path])
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)
        self.assertEqual(self.shell.wait(15), 0)
        self.assert_output_discarded("appimage-installer", started)

    def test_a_new_begin_or_a_lost_file_never_completes_a_download(self):
        self.start_updating_shell()
        first = self.begin("first.deb", 4)
        self.assertEqual(self.chunk("QUI="), 2)
        second = self.begin("second.deb")
        self.assertEqual(self.chunk("Qw"), 1)
        with open(first, "rb") as f:
            self.assertEqual(f.read(), b"AB")
        with open(second, "rb") as f:
            self.assertEqual(f.read(), b"C")

        os.remove(second)
        self.assertEqual(self.chunk("QUJD"), "No such file or directory (os error 2)")
        self.assertEqual(self.answer("kolmi_update_install"), "incomplete download")
        self.begin("empty.deb")
        self.assertEqual(self.answer("kolmi_update_install"), "incomplete download")
        self.assertEqual(self.standin_log("xdg-open"), [])
        self.assertIsNone(self.shell.returncode)

    def test_only_the_own_page_may_update(self):
        for role in ("web", "other"):
            self.platform.serve_page(self.hosts[role], "/app/inbox", commandpages.driver_page())
        self.start_updating_shell()
        self.assertIsNone(self.answer("kolmi_open_window", {
            "url": self.origin() + "/app/inbox?d=private", "label": "private-x"}))
        private = commandpages.PageDriver(self, "private")
        private.wait_ready()
        # Refused before anything is read, even when the arguments are wrong too.
        for command, args in [("kolmi_update_begin", {"filename": "x.deb"}), ("kolmi_update_begin", {}),
                              ("kolmi_update_chunk", {"data": "QUJD"}), ("kolmi_update_install", {})]:
            with self.subTest(command=command, args=args):
                self.assertEqual(self.answer(command, args, private), NOT_OWN_PAGE)
        self.assertFalse(os.path.exists(self.folder))

        # The main window on a platform sub-domain is no own page either.
        self.page.send({"js": "location.href = %r" % (self.origin("other") + "/app/inbox?d=away")})
        away = commandpages.PageDriver(self, "away")
        away.wait_ready()
        self.assertEqual(self.answer("kolmi_update_begin", {"filename": "x.deb"}, away), NOT_OWN_PAGE)
        self.assertFalse(os.path.exists(self.folder))

    def test_a_planted_link_in_place_of_the_folder_is_refused(self):
        target = os.path.join(self.logdir, "elsewhere")
        os.makedirs(target)
        os.symlink(target, os.path.join(self.env["TMPDIR"], "kolmi-update"))
        self.start_updating_shell()
        self.assertEqual(self.begin("x.deb"), "Too many levels of symbolic links (os error 40)")
        self.assertEqual(os.listdir(target), [])

    def test_a_folder_of_another_user_is_refused(self):
        # The shell runs unprivileged; the folder was made by someone else (root here).
        self.home_for_user(self.env)
        folder = os.path.join(self.env["TMPDIR"], "kolmi-update")
        os.makedirs(folder)
        self.start_updating_shell(argv_wrapper=users.as_user)
        # Open to all, or closed even to reading: the owner decides, before any open.
        for mode in (0o777, 0o711, 0o700):
            with self.subTest(mode=oct(mode)):
                os.chmod(folder, mode)
                self.assertEqual(self.begin("x.deb"), "Operation not permitted (os error 1)")
                self.assertEqual(os.listdir(folder), [])
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), mode)

    def test_a_second_instance_cannot_take_over_a_download_of_the_same_name(self):
        # The page itself starts the second instance, with the same update folder.
        self.start_updating_shell()
        mine = standins.recording_installer("first-instance")
        half = len(mine) // 2
        self.assertEqual(self.begin("Tool.AppImage", len(mine)), os.path.join(self.folder, "Tool.AppImage"))
        self.assertEqual(self.chunk(base64.b64encode(mine[:half]).decode()), half)
        self.assertIsNone(self.answer("kolmi_open_app_window", {"url": self.origin() + "/app/inbox?d=second"}))
        second = commandpages.PageDriver(self, "second")
        second.wait_ready()

        self.assertEqual(self.begin("Tool.AppImage", page=second), HELD_ELSEWHERE)
        self.assertEqual(self.begin("tool.appimage", page=second), os.path.join(self.folder, "tool.appimage"))
        self.assertEqual(self.chunk(base64.b64encode(b"#!/bin/sh\n").decode(), page=second), 10)
        self.assertEqual(self.begin("Tool.AppImage", page=second), HELD_ELSEWHERE)
        self.assertEqual(self.chunk(base64.b64encode(mine[half:]).decode()), len(mine))
        with open(os.path.join(self.folder, "Tool.AppImage"), "rb") as f:
            self.assertEqual(f.read(), mine)

        path = os.path.join(self.folder, "Tool.AppImage")
        self.assertEqual(self.answer("kolmi_update_install"), path)
        self.assertEqual(self.wait_standin("first-instance")[0]["argv"], [path])
        self.assertEqual(self.shell.wait(15), 0)
        # The first instance has ended, and its hold with it.
        self.assertEqual(self.begin("Tool.AppImage", page=second), path)
        self.assertEqual(os.path.getsize(path), 0)
