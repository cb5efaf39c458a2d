"""Self-check of the sandbox through a real WebKitGTK browser: real TLS on every test host."""

import json

from harness.case import E2ETestCase
from harness.settings import certified

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# A synchronous report keeps the load from finishing before the report has arrived.
REPORTING_PAGE = """<!doctype html><meta charset="utf-8"><title>%(title)s</title>
<script>
var x = new XMLHttpRequest();
x.open('POST', '/report', false);
x.send(JSON.stringify({page: %(name)s, href: location.href, cookie: document.cookie}));
</script>
%(frames)s
"""


def reporting_page(name, frames=()):
    return REPORTING_PAGE % {
        "title": name, "name": json.dumps(name),
        "frames": "".join('<iframe src="%s"></iframe>\n' % f for f in frames)}


class MiniBrowserTest(E2ETestCase):
    def browse(self, url, exit_after_load=True):
        argv = [MINIBROWSER] + (["--exit-after-load"] if exit_after_load else []) + [url]
        return self.start(argv, name="minibrowser")

    def test_page_and_frames_on_every_host_load_over_tls(self):
        frame_hosts = [r for r in certified(self.hosts) if r != "web"]
        for role in frame_hosts:
            self.platform.serve_page(self.hosts[role], "/frame", reporting_page(role))
        frames = [self.origin(r) + "/frame" for r in frame_hosts] + [self.origin("web", 8443) + "/frame"]
        self.platform.serve_page(self.hosts["web"], "/frame", reporting_page("web-8443"))
        self.platform.serve_page(self.hosts["web"], "/top", reporting_page("top", frames))

        browser = self.browse(self.origin() + "/top")
        self.assertEqual(browser.wait(30), 0, browser.stderr())

        reports = self.platform.reports()
        self.assertEqual(sorted(r["report"]["page"] for r in reports),
                         sorted(frame_hosts + ["top", "web-8443"]))
        for report in reports:
            self.assertTrue(report["report"]["href"].startswith("https://" + report["host"]))
        sni = {(r["sni"], r["port"]) for r in self.platform.requests() if r["path"] == "/frame"}
        self.assertEqual(sni, {(self.hosts[r], 443) for r in frame_hosts} | {(self.hosts["web"], 8443)})

    def test_session_handoff_sets_cookie_and_lands_on_next(self):
        self.platform.serve_page(self.hosts["web"], "/app/landing", reporting_page("landing"))
        browser = self.browse(self.origin() + "/api/sso/session?ticket=t-0123456789abcdef&next=%2Fapp%2Flanding")
        self.assertEqual(browser.wait(30), 0, browser.stderr())
        report = self.platform.wait_report(lambda r: r["report"]["page"] == "landing")
        self.assertEqual(report["report"]["href"], self.origin() + "/app/landing")
        self.assertIn("kolmi_session=t-0123456789abcdef", report["report"]["cookie"])

    def test_a_window_reports_cross_origin_and_is_driven(self):
        page = ('<!doctype html><title>Harness window</title>'
                '<script src="%s/pages/report.js"></script>'
                '<script>report({page: "window", href: location.href});</script>') % self.origin("second")
        self.platform.serve_page(self.hosts["web"], "/window", page)
        browser = self.browse(self.origin() + "/window", exit_after_load=False)
        report = self.platform.wait_report(lambda r: r["report"]["page"] == "window", timeout=30)
        self.assertEqual((report["host"], report["origin"]), (self.hosts["second"], self.origin()))

        window = self.windows.wait_for(lambda w: w["pid"] == browser.pid and "Harness window" in w["title"],
                                       what="the MiniBrowser window")
        self.windows.change_state(window["id"], "add", "maximized_vert", "maximized_horz")
        self.windows.wait_for(lambda w: w["id"] == window["id"] and {
            "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.windows.state(w["id"]),
            what="the window to be maximized")
        self.windows.close(window["id"])
        self.windows.wait_gone(window["id"])
        self.assertEqual(browser.wait(10), 0)
