"""The speech bridge of the page script: panel messages through the shell's commands to spd-say."""

import json

import commandpages
import shellpages
from harness.case import E2ETestCase
from harness.wait import wait_until

REPORT = "<script>%s\nvar report = kolmiReport;\n</script>\n" % shellpages.REPORT_JS

# The panel pings first, so the bridge has its answer before anything is spoken (a speak
# sent while the first probe is outstanding is dropped). Then `run()` of the test posts its
# messages; frames report back through "frame.done"; last comes a sentinel text, whose
# arrival at spd-say shows that everything before it has been handled.
PANEL = REPORT + """<script>
var FRAMES = %(frames)s;
var pongs = [], done = [];
function speak(fields) {
  fields.type = 'kolmi.tts.speak';
  window.postMessage(fields, '*');
}
function finish() {
  Array.prototype.forEach.call(document.querySelectorAll('iframe'), function (f) {
    f.contentWindow.postMessage({type: 'report-now'}, '*');
  });
  speak({text: 'sentinel'});
  report({kind: 'panel', pongs: pongs});
}
function run() {
%(run)s
}
addEventListener('message', function (e) {
  var d = e.data;
  if (d && d.type === 'kolmi.tts.pong' && pongs.push(e.origin) === 1) {
    run();
    FRAMES.forEach(function (src) {
      var f = document.createElement('iframe');
      f.src = src;
      document.body.appendChild(f);
    });
    if (FRAMES.length === 0) finish();
  }
  if (d && d.type === 'frame.done' && done.push(d.role) === FRAMES.length) finish();
});
addEventListener('load', function () { window.postMessage({type: 'kolmi.tts.ping'}, '*'); });
</script>
<body></body>
"""

FRAME = REPORT + """<script>
var ROLE = %(role)s, pongs = [];
addEventListener('message', function (e) {
  if (e.data && e.data.type === 'kolmi.tts.pong') pongs.push(e.origin);
  if (e.data && e.data.type === 'report-now') report({kind: 'frame', role: ROLE, pongs: pongs});
});
parent.postMessage({type: 'kolmi.tts.ping'}, '*');
parent.postMessage({type: 'kolmi.tts.speak', text: 'from ' + ROLE}, '*');
parent.postMessage({type: 'frame.done', role: ROLE}, '*');
</script>
"""

# A page in a window without command rights. Its own listener stands for the panel's
# fallback speech: it must still see every message. It reports a second after its ping.
GAME = REPORT + """<script>
var seen = [], pongs = 0;
addEventListener('message', function (e) {
  if (e.data && e.data.type === 'kolmi.tts.pong') pongs++;
  else if (e.data) seen.push(e.data.type);
});
addEventListener('load', function () {
  window.postMessage({type: 'kolmi.tts.ping'}, '*');
  window.postMessage({type: 'kolmi.tts.speak', text: 'from the game'}, '*');
  window.postMessage({type: 'kolmi.tts.stop'}, '*');
  setTimeout(function () {
    report({kind: 'game', pongs: pongs, seen: seen, desktop: window.__KOLMI_DESKTOP__ === true});
  }, 1000);
});
</script>
"""


class SpeechBridgeTest(E2ETestCase):
    def open_panel(self, run="", frames=()):
        self.platform.serve_page(self.hosts["web"], "/app/inbox",
                                 PANEL % {"frames": json.dumps(list(frames)), "run": run})
        return self.start_shell(self.origin() + "/app/inbox")

    def wait_spoken(self, count):
        """The arguments of the first `count` speaking runs of spd-say, once the sentinel is among them.

        Speaking runs are not waited for, so they are compared without their order. Each
        one comes after a "-C" run, which the shell waits for.
        """
        def speaking():
            runs = [entry["argv"][1:] for entry in self.standin_log("spd-say")]
            spoken = [r for r in runs if r != ["-C"]]
            if len(spoken) >= count and ["-r", "0", "-l", "fa", "--", "sentinel"] in spoken:
                self.assertGreaterEqual(len(runs) - len(spoken), len(spoken), runs)
                return spoken
            return None
        return sorted(wait_until(speaking, timeout=30, what="the sentinel text to reach spd-say"))

    def test_speak_messages_become_spd_say_arguments(self):
        # Each message, and the arguments spd-say gets for it (None: nothing is spoken).
        cases = [
            ("{text: 'a'.repeat(399) + '\\u{1F600}', lang: 'fa-IR', rate: 1.5}",
             ["-r", "50", "-l", "fa", "--", "a" * 399 + "\ufffd"]),
            ("{text: 'lo\\uD800ne'}", ["-r", "0", "-l", "fa", "--", "lo\ufffdne"]),
            ("{text: 'x'.repeat(1 << 20)}", ["-r", "0", "-l", "fa", "--", "x" * 400]),
            ("{text: '-v loud', lang: 'pt_BR', rate: 2}", ["-r", "100", "-l", "pt", "--", "-v loud"]),
            ("{text: 'no language', lang: ''}", ["-r", "0", "-l", "", "--", "no language"]),
            ("{text: ' \\n padded\\t ', rate: 0}", ["-r", "0", "-l", "fa", "--", "padded"]),
            ("{text: 'half', rate: 0.5, lang: 'en-US'}", ["-r", "-50", "-l", "en", "--", "half"]),
            ("{text: 'typed', rate: '1.5', lang: 7}", ["-r", "0", "-l", "fa", "--", "typed"]),
            ("JSON.parse('{\"text\":\"proto\",\"__proto__\":{\"lang\":\"en\",\"rate\":2}}')",
             ["-r", "0", "-l", "fa", "--", "proto"]),
            ("{text: ' \\n\\t '}", None),
            ("{text: 42}", None),
            ("{}", None),
        ]
        run = "\n".join("speak(%s);" % message for message, _ in cases)
        self.open_panel(run=run)
        expected = [argv for _, argv in cases if argv is not None] + [["-r", "0", "-l", "fa", "--", "sentinel"]]
        self.assertEqual(self.wait_spoken(len(expected)), sorted(expected))

    def test_frames_of_trusted_origins_are_served_and_answered(self):
        trusted = {"other": self.origin("other"), "deep": self.origin("deep"), "bare": self.origin("bare"),
                   "port": self.origin("web", 8443)}
        untrusted = {"lookalike": self.origin("lookalike"), "suffixed": self.origin("suffixed"),
                     "foreign": self.origin("foreign")}
        frames = []
        for role, origin in {**trusted, **untrusted}.items():
            host = origin.split("://")[1].split(":")[0]
            self.platform.serve_page(host, "/frame-" + role, FRAME % {"role": json.dumps(role)})
            frames.append(origin + "/frame-" + role)
        self.open_panel(frames=frames)

        spoken = self.wait_spoken(len(trusted) + 1)
        self.assertEqual(sorted(s[-1] for s in spoken), sorted(["sentinel"] + ["from " + role for role in trusted]))
        reports = wait_until(lambda: (lambda r: r if len(r) == len(frames) else None)(
            [r for r in self.platform.reports() if r["report"]["kind"] == "frame"]),
            timeout=30, what="every frame's report")
        pongs = {r["report"]["role"]: r["report"]["pongs"] for r in reports}
        # A pong goes to the frame that pinged, from the panel's origin; one per ping.
        self.assertEqual(pongs, {**{role: [self.origin()] for role in trusted}, **{role: [] for role in untrusted}})
        panel = self.platform.wait_report(lambda r: r["report"]["kind"] == "panel")
        self.assertEqual(panel["report"]["pongs"], [self.origin()])

    def test_window_without_command_rights_keeps_its_fallback_and_speaks_nothing(self):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", commandpages.driver_page())
        self.platform.serve_page(self.hosts["web"], "/app/game", GAME)
        self.start_shell(self.origin() + "/app/inbox?d=main")
        main = commandpages.PageDriver(self)
        main.wait_ready()
        # No label: the window gets the default one, which no permission pattern matches.
        self.assertEqual(main.call("kolmi_open_window", {"url": self.origin() + "/app/game"}, timeout=30),
                         {"kind": "result", "tag": "main", "n": 0, "ok": True, "value": None})
        game = self.platform.wait_report(lambda r: r["report"]["kind"] == "game", timeout=30,
                                         what="the game window's report")["report"]
        self.assertEqual((game["pongs"], game["seen"], game["desktop"]),
                         (0, ["kolmi.tts.ping", "kolmi.tts.speak", "kolmi.tts.stop"], True))
        self.assertEqual(self.standin_log("spd-say"), [])
