"""The launcher guard of the page script in the main window: bounces back from the launcher and their limits."""

import json

import shellpages
from harness.case import E2ETestCase

# report() posts synchronously, so a report is recorded before the page can move on.
REPORT = "<script>%s\nvar report = kolmiReport;\n</script>\n" % shellpages.REPORT_JS

# The panel: reports each arrival with the bounce record, then runs the test's next step.
INBOX = REPORT + """<script>
report({kind: 'inbox', href: location.href, record: sessionStorage.getItem('kolmi.scope.bounce')});
%s
</script>
"""

# The launcher: reports only when it is still shown a second after it loaded, so a
# bounced visit never reports and a kept one always does.
LAUNCHER = REPORT + """<script>
addEventListener('load', function () {
  setTimeout(function () { report({kind: 'stayed', href: location.href}); }, 1000);
});
%s
</script>
"""

BOUNCE_KEY = "kolmi.scope.bounce"


class LauncherGuardTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.start_address = self.origin() + "/app/inbox"

    def open_panel(self):
        return self.start_shell(self.start_address)

    def serve(self, inbox_step, launcher_step="", launcher_path="/"):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", INBOX % inbox_step)
        self.platform.serve_page(self.hosts["web"], launcher_path, LAUNCHER % launcher_step)

    def arrivals(self):
        return [r["report"] for r in self.platform.reports() if r["report"]["kind"] == "inbox"]

    def wait_stayed(self):
        return self.platform.wait_report(lambda r: r["report"]["kind"] == "stayed", timeout=30,
                                         what="the window to stay on the launcher")["report"]

    def test_fourth_quick_arrival_on_the_launcher_stays(self):
        self.serve("location.href = '/';")
        self.open_panel()
        stayed = self.wait_stayed()
        self.assertEqual(stayed["href"], self.origin() + "/")
        arrivals = self.arrivals()
        self.assertEqual([a["href"] for a in arrivals], [self.start_address] * 4)
        records = [json.loads(a["record"]) if a["record"] else None for a in arrivals]
        self.assertIsNone(records[0])
        self.assertEqual([r["n"] for r in records[1:]], [1, 2, 3])
        self.assertEqual([list(r) for r in records[1:]], [["n", "t"]] * 3)

    def test_counting_starts_again_after_the_bounce_window(self):
        # A record of three bounces, the last one 15000 ms ago, then a trip to the launcher.
        self.serve("""
if (!sessionStorage.getItem('seeded')) {
  sessionStorage.setItem('seeded', '1');
  sessionStorage.setItem('%s', JSON.stringify({n: 3, t: Date.now() - 15000}));
  location.href = '/index.html';
}""" % BOUNCE_KEY, launcher_path="/index.html")
        self.open_panel()
        # Counted on from the old record, the visit would stay on the launcher instead.
        outcome = self.platform.wait_report(lambda r: r["report"]["kind"] == "stayed" or
                                            (r["report"]["kind"] == "inbox" and r["report"]["record"]),
                                            timeout=30, what="the trip to the launcher to end")["report"]
        self.assertEqual(outcome["kind"], "inbox")
        self.assertEqual(outcome["href"], self.start_address)
        record = json.loads(outcome["record"])
        self.assertEqual(record["n"], 1)

    def test_a_record_from_the_future_counts_as_recent(self):
        self.serve("""
sessionStorage.setItem('%s', JSON.stringify({n: 3, t: Date.now() + 60000}));
location.href = '/home';""" % BOUNCE_KEY, launcher_path="/home")
        self.open_panel()
        self.assertEqual(self.wait_stayed()["href"], self.origin() + "/home")
        self.assertEqual(len(self.arrivals()), 1)

    def test_broken_record_switches_to_the_address_counter(self):
        # The launcher address carries the count the panel arrived with, as a launcher
        # that keeps its query would.
        self.serve("""
sessionStorage.setItem('%s', '{broken');
var seen = /[?&]qkb=(\\d+)/.exec(location.search);
location.href = '/' + (seen ? '?qkb=' + seen[1] : '');""" % BOUNCE_KEY)
        self.open_panel()
        self.assertEqual(self.wait_stayed()["href"], self.origin() + "/?qkb=2")
        self.assertEqual([a["href"] for a in self.arrivals()],
                         [self.start_address, self.start_address + "?qkb=1", self.start_address + "?qkb=2"])
        self.assertEqual({a["record"] for a in self.arrivals()[1:]}, {"{broken"})

    def test_page_chosen_by_the_launcher_is_sent_back(self):
        # A sign-in address on the launcher is left alone; the panel it links to is judged
        # by the referrer and sent back to the start address.
        self.platform.serve_page(self.hosts["web"], "/app/chat", REPORT + """<script>
report({kind: 'chat', referrer: document.referrer});
</script>""")
        self.serve("""
if (!sessionStorage.getItem('went')) {
  sessionStorage.setItem('went', '1');
  location.href = '/?next=%2Fapp%2Fchat';
}""", launcher_step="report({kind: 'launcher', href: location.href}); location.href = '/app/chat';")
        self.open_panel()
        self.platform.wait_report(lambda r: r["report"]["kind"] == "launcher", timeout=30,
                                  what="the sign-in address on the launcher to load")
        second = self.platform.wait_report(lambda r: r["report"]["kind"] == "inbox" and r["report"]["record"],
                                           timeout=30, what="the window to come back to the panel")
        self.assertEqual(second["report"]["href"], self.start_address)
        self.assertEqual(json.loads(second["report"]["record"])["n"], 1)
        chat = [r["report"] for r in self.platform.reports() if r["report"]["kind"] == "chat"]
        self.assertTrue(all(c["referrer"] == self.origin() + "/?next=%2Fapp%2Fchat" for c in chat), chat)

    def test_scope_target_with_the_browsers_url_parser(self):
        o, s = self.origin(), self.start_address
        host = self.hosts["web"]
        cases = [
            ([s, o + ":443/", ""], s),
            ([s, o + "/app/inbox/../../", ""], s),
            ([s, o + "/app/./inbox/thread", ""], ""),
            ([s, "HTTPS://" + host.upper() + "/", ""], s),
            (["HTTPS://" + host.upper() + "/app/inbox", o + "/", ""], s),
            ([s + "?tab=1#top", o + "/home", ""], s + "?tab=1#top"),
            ([s, o + "/%69ndex.html", ""], ""),
            ([s, o + "/?%61uth=1", ""], ""),
            ([s, "https://" + host + "./", ""], ""),
            ([s, "about:blank", ""], ""),
            ([s, o + "/app/chat", o + "/?x=1"], s),
            (["app://localhost/app/inbox", "app://localhost/", ""], "app://localhost/app/inbox"),
        ]
        self.serve("report({kind: 'decided', answers: %s.map(function (c) { return __qkScopeTarget.apply(null, c); })});"
                   % json.dumps([c for c, _ in cases]))
        self.open_panel()
        decided = self.platform.wait_report(lambda r: r["report"]["kind"] == "decided", timeout=30)
        for (arguments, expected), answer in zip(cases, decided["report"]["answers"]):
            self.assertEqual(answer, expected, arguments)
