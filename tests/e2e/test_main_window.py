"""The main window through the real binary: its settings, its one script, permissions, load failures."""

import json
import os
import subprocess

import shellpages
from harness.case import E2ETestCase
from harness.wait import wait_until

PERMISSIONS_JS = """
function geo() {
  return new Promise(function (done) {
    if (!navigator.geolocation) return done('no-api');
    navigator.geolocation.getCurrentPosition(function () { done('position'); },
                                             function (e) { done('error-' + e.code); }, {timeout: 8000});
  });
}
function notification() {
  if (!window.Notification) return Promise.resolve('no-api');
  return Notification.requestPermission().then(function (p) { return 'permission-' + p; });
}
Promise.all([geo(), notification()]).then(function (r) {
  kolmiReport({kind: 'permissions', host: location.host, geo: r[0], notification: r[1]});
});
"""


class MainWindowTest(E2ETestCase):
    def shell_window(self, shell, what="the main window"):
        return self.windows.wait_for(lambda w: w["pid"] == shell.pid, timeout=30, what=what)

    def wait_report(self, kind, timeout=30):
        return self.platform.wait_report(lambda r: r["report"].get("kind") == kind, timeout=timeout,
                                         what="a %s report" % kind)["report"]

    def test_opens_maximized_with_its_restored_and_minimum_size_and_exits_when_closed(self):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page(title="page title"))
        shell = self.start_shell(env=self.env)
        self.wait_report("globals")
        window = self.shell_window(shell)
        wait_until(lambda: {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
                   <= self.windows.state(window["id"]), 10, "the window to be maximized")
        self.assertEqual(window["title"], "Inbox")
        self.assertIn("program specified minimum size: 480 by 360", self.windows.prop(window["id"], "WM_NORMAL_HINTS"))

        self.windows.change_state(window["id"], "remove", "maximized_vert", "maximized_horz")
        restored = self.windows.wait_for(lambda w: w["id"] == window["id"] and w["width"] == 1280,
                                         what="the restored window")
        self.assertEqual((restored["width"], restored["height"]), (1280, 800))

        self.windows.close(window["id"])
        self.assertEqual(shell.wait(15), 0)

    def test_script_runs_in_the_top_frame_only_and_quotes_the_start_address(self):
        web = self.origin()
        frames = '<iframe src="/pages/frame"></iframe><iframe src="%s/pages/frame"></iframe>' % self.origin("other")
        self.platform.serve_page(self.hosts["web"], "/app/other", shellpages.globals_page(extra_html=frames))
        for role in ("web", "other"):
            self.platform.serve_page(self.hosts[role], "/pages/frame", shellpages.globals_page(kind="frame"))
        start = web + '/app/other?q="quoted"\\back\tslash'

        self.start_shell(start, env=self.env)
        top = self.wait_report("globals")
        self.assertEqual(top["panel"], start)
        self.assertTrue(top["top"])
        self.assertTrue(top["desktop"])
        frame_reports = []
        wait_until(lambda: len(frame_reports.__setitem__(slice(None), [
            r["report"] for r in self.platform.reports() if r["report"].get("kind") == "frame"]) or frame_reports) == 2,
            20, "both frames to report")
        for frame in frame_reports:
            self.assertFalse(frame["top"])
            self.assertNotIn("panel", frame)
            self.assertFalse(frame["hasBoot"])
            self.assertFalse(frame["desktop"])

    def test_title_and_boot_language_follow_the_locale(self):
        persian = "\u0635\u0646\u062f\u0648\u0642\u0650 \u0648\u0631\u0648\u062f\u06cc"
        # "\udcff" is the byte 0xff in the environment: a value that is not UTF-8 counts as unset.
        cases = [({"LANG": "fa_IR.UTF-8"}, persian, "fa"),
                 ({"LC_ALL": "C.UTF-8", "LANG": "de_DE.UTF-8"}, "Inbox", "de"),
                 ({"LANG": "en_US.UTF-8", "LANGUAGE": "fa:en"}, persian, "en"),
                 ({"LANG": "fa_IR.UTF-8\udcff"}, "Inbox", ""),
                 ({"LC_ALL": "en_US\udcff", "LANG": "fa_IR.UTF-8"}, persian, "fa"),
                 ({"LC_MESSAGES": "de\udcff_DE", "LANG": "fa_IR.UTF-8"}, persian, "fa"),
                 ({"LANGUAGE": "fa_IR\udcff", "LANG": "en_US.UTF-8"}, "Inbox", "en")]
        for variables, title, language in cases:
            with self.subTest(variables=variables):
                self.platform.reset()
                self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())
                env = dict(self.env)
                env.pop("LANG", None)
                env.update(variables)
                shell = self.start_shell(env=env)
                self.assertEqual(self.wait_report("globals")["boot"], language)
                self.assertEqual(self.shell_window(shell)["title"], title)
                shell.stop()

    def test_webkit_switches_reach_the_web_process(self):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())
        dmabuf, compositing = "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"
        cases = [({}, {dmabuf: "1", compositing: "1"}),
                 ({dmabuf: ""}, {dmabuf: "", compositing: "1"}),
                 ({dmabuf: "0", compositing: "0"}, {dmabuf: "0", compositing: "0"})]
        for given, expected in cases:
            with self.subTest(given=given):
                self.platform.reset()
                self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())
                env = {k: v for k, v in self.env.items() if k not in (dmabuf, compositing)}
                env.update(given)
                shell = self.start_shell(env=env)
                self.wait_report("globals")
                web_process = wait_until(lambda: next(iter(children_named(shell.pid, "WebKitWebProces")), None),
                                         10, "the web process")
                seen = environ_of(web_process)
                self.assertEqual({k: seen.get(k) for k in expected}, expected)
                shell.stop()

    def test_capture_and_location_only_on_the_start_host(self):
        foreign = self.origin("foreign") + "/pages/permissions"
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.page(PERMISSIONS_JS))
        shell = self.start_shell(env=self.env)
        own = self.wait_report("permissions")
        self.assertEqual(own["host"], self.hosts["web"])
        # Allowed, then nothing to give: this session has no location service. (Without a
        # capture device WebKit ends a camera request before asking, on every host.)
        self.assertEqual(own["geo"], "error-2")
        self.assertEqual(own["notification"], "permission-denied")
        shell.stop()

        self.platform.reset()
        self.platform.serve_page(self.hosts["foreign"], "/pages/permissions", shellpages.page(PERMISSIONS_JS))
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.page("location.href = %s;" % json.dumps(foreign)))
        self.start_shell(env=self.env)
        other = self.wait_report("permissions")
        self.assertEqual(other["host"], self.hosts["foreign"])
        self.assertEqual(other["geo"], "error-1")
        self.assertEqual(other["notification"], "permission-denied")

    def test_a_start_page_that_fails_to_load_leaves_a_usable_window(self):
        self.platform.script("/app/inbox", {"drop": "before-headers"}, host=self.hosts["web"])
        shell = self.start_shell(env=self.env)
        window = self.shell_window(shell)
        self.platform.wait_request(lambda r: r["path"] == "/app/inbox", timeout=20, what="the failed load")
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())
        # The error page offers the failed address again as its one link.
        def retried():
            subprocess.run(["xdotool", "windowactivate", "--sync", str(window["id"]), "key", "Tab", "Return"],
                           env=self.env, check=True)
            return any(r["report"].get("kind") == "globals" for r in self.platform.reports())
        wait_until(retried, 20, "the error page's link to load the page again")
        self.assertIsNone(shell.returncode)


def children_named(pid, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == pid and comm == name:
            found.append(int(entry))
    return found


def environ_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode() for k, v in pairs}
