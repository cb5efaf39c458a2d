"""The page-command channel through the real binary: admission, core commands, events, sub-frames, bad input."""

import json

import shellpages
from harness.case import E2ETestCase
from harness.wait import wait_until

MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}


def refusal(command):
    return "Command %s not allowed by ACL" % command


class ChannelTest(E2ETestCase):
    def start_on(self, html, path="/app/inbox"):
        self.platform.serve_page(self.hosts["web"], path, html)
        shell = self.start_shell(self.origin() + path, env=self.env)
        return shell

    def wait_report(self, kind, timeout=30):
        return self.platform.wait_report(lambda r: r["report"].get("kind") == kind, timeout=timeout,
                                         what="a %s report" % kind)["report"]

    def main_window(self, shell):
        return self.windows.wait_for(lambda w: w["pid"] == shell.pid, timeout=30, what="the main window")

    def test_admission_follows_the_shown_page_origin(self):
        # One window walks through every kind of origin; each page calls a core and an own command.
        roles = [("web", 443, "https", True), ("second", 443, "https", True), ("other", 443, "https", True),
                 ("deep", 443, "https", True), ("bare", 443, "https", False), ("web", 80, "http", False),
                 ("web", 8443, "https", False), ("foreign", 443, "https", False), ("lookalike", 443, "https", False),
                 ("web", 443, "https", True)]
        stops = [self.origin(role, port=port, scheme=scheme) + "/pages/walk-%d" % i
                 for i, (role, port, scheme, _) in enumerate(roles)]
        stops.append("http://127.0.0.1/pages/walk-local")
        walk = """
        var stops = %s, here = stops.indexOf(location.href);
        var api = window.__WEBSHELL__;
        Promise.all([kolmiCall('plugin:app|name', {}), kolmiCall('kolmi_app_ready', {})]).then(function (r) {
          kolmiReport({kind: 'walk', href: location.href, core: r[0], own: r[1]});
          if (here + 1 < stops.length) location.href = stops[here + 1];
        });
        """ % json.dumps(stops)
        for i, stop in enumerate(stops):
            host = stop.split("/")[2].split(":")[0]
            self.platform.serve_page(host, "/pages/walk-%s" % stop.rsplit("-", 1)[1], shellpages.invoking_page(walk))
        self.start_shell(stops[0], env=self.env)
        wait_until(lambda: len([r for r in self.platform.reports() if r["report"]["kind"] == "walk"]) == len(stops),
                   60, "every page of the walk to report")
        seen = {r["report"]["href"]: r["report"] for r in self.platform.reports() if r["report"]["kind"] == "walk"}
        expected = [admitted for (_, _, _, admitted) in roles] + [False]
        for stop, admitted in zip(stops, expected):
            with self.subTest(page=stop):
                report = seen[stop]
                if admitted:
                    self.assertEqual(report["core"], {"ok": True, "value": "Kolmi-inbox"})
                    # The shell's own handler answers; only the panel host is its own page.
                    if stop.startswith(self.origin() + "/"):
                        self.assertEqual(report["own"], {"ok": True, "value": None})
                    else:
                        self.assertEqual(report["own"], {"ok": False, "type": "string",
                                                         "error": "ready: not the application's own page"})
                else:
                    self.assertEqual(report["core"]["error"], refusal("plugin:app|name"))
                    self.assertEqual(report["own"]["error"], refusal("kolmi_app_ready"))

    def test_core_queries_agree_with_the_window(self):
        self.start_on(shellpages.invoking_page("""
        var names = ['plugin:window|is_maximized', 'plugin:window|is_fullscreen', 'plugin:window|is_decorated',
                     'plugin:window|inner_size', 'plugin:window|title', 'plugin:window|get_all_windows',
                     'plugin:app|name', 'plugin:app|version', 'plugin:app|identifier',
                     'plugin:app|supports_multiple_windows', 'plugin:webview|get_all_webviews'];
        function poll() {
          Promise.all(names.map(function (n) { return kolmiCall(n, {}); })).then(function (r) {
            var state = {kind: 'state'};
            names.forEach(function (n, i) { state[n.split('|')[1]] = r[i].ok ? r[i].value : r[i].error; });
            kolmiReport(state);
            setTimeout(poll, 250);
          });
        }
        poll();
        """))
        self.wait_report("state")
        window = self.windows.wait_for(lambda w: w["title"] == "Inbox", timeout=30)
        wait_until(lambda: MAXIMIZED <= self.windows.state(window["id"]), 10, "the maximized window")

        def state_where(predicate, what):
            return self.platform.wait_report(lambda r: r["report"].get("kind") == "state" and predicate(r["report"]),
                                             20, what)["report"]

        geometry = self.windows.wait_for(lambda w: w["id"] == window["id"])
        state = state_where(lambda s: s["is_maximized"] is True, "a maximized state")
        self.assertEqual(state["inner_size"], {"width": geometry["width"], "height": geometry["height"]})
        self.assertEqual(state["title"], "Inbox")
        self.assertIs(state["is_fullscreen"], False)
        self.assertIs(state["is_decorated"], True)
        self.assertEqual(state["get_all_windows"], ["main"])
        self.assertEqual(state["get_all_webviews"], [{"label": "main", "windowLabel": "main"}])
        self.assertEqual((state["name"], state["version"], state["identifier"], state["supports_multiple_windows"]),
                         ("Kolmi-inbox", "1.0.0", self.settings["app_identifier"], True))

        self.windows.change_state(window["id"], "add", "fullscreen")
        state_where(lambda s: s["is_fullscreen"] is True, "a fullscreen state")
        self.windows.change_state(window["id"], "remove", "fullscreen")
        self.windows.change_state(window["id"], "remove", "maximized_vert", "maximized_horz")
        restored = self.windows.wait_for(lambda w: w["id"] == window["id"] and w["height"] != geometry["height"],
                                         what="the restored window")
        state = state_where(lambda s: s["is_maximized"] is False and s["is_fullscreen"] is False
                            and s["inner_size"]["height"] == restored["height"], "the restored state")
        self.assertEqual(state["inner_size"], {"width": restored["width"], "height": restored["height"]})
        self.assertEqual(state["inner_size"], {"width": 1280, "height": 800})

    def test_framework_commands_that_change_or_are_missing(self):
        self.start_on(shellpages.invoking_page("""
        var calls = ['plugin:menu|new', 'plugin:tray|new', 'plugin:image|new', 'plugin:resources|close',
                     'plugin:webview|internal_toggle_devtools', 'plugin:window|set_size', 'plugin:window|close',
                     'rilo_devtools', 'rilo_private_window', 'Plugin:app|name', 'plugin:app|name ', 'tts_stop ',
                     'plugin:window|activity_name', 'plugin:window|internal_toggle_maximize'];
        Promise.all(calls.map(function (c) { return kolmiCall(c, {}); })).then(function (r) {
          var out = {kind: 'answers'};
          calls.forEach(function (c, i) { out[c] = r[i]; });
          kolmiReport(out);
        });
        """))
        answers = self.wait_report("answers")
        for command, facility in (("plugin:menu|new", "menus"), ("plugin:tray|new", "tray icons"),
                                  ("plugin:image|new", "images"), ("plugin:resources|close", "resources")):
            self.assertEqual(answers[command]["error"], "%s: %s are not available in this application" % (command, facility))
        self.assertEqual(answers["plugin:webview|internal_toggle_devtools"]["error"],
                         "plugin:webview|internal_toggle_devtools: developer tools are not available in this build")
        for command in ("plugin:window|set_size", "plugin:window|close", "Plugin:app|name", "plugin:app|name ", "tts_stop "):
            self.assertEqual(answers[command]["error"], refusal(command))
        for command in ("rilo_devtools", "rilo_private_window"):
            self.assertEqual(answers[command]["error"], "Command %s not found" % command)
        self.assertEqual(answers["plugin:window|activity_name"]["error"],
                         "plugin:window|activity_name: not available on this desktop")
        # The one window-changing core command granted: it un-maximizes the window.
        self.assertEqual(answers["plugin:window|internal_toggle_maximize"], {"ok": True, "value": None})
        window = self.windows.wait_for(lambda w: w["title"] == "Inbox", timeout=30)
        wait_until(lambda: not (MAXIMIZED & self.windows.state(window["id"])), 10, "the toggled window")

    def test_events_reach_listening_pages(self):
        self.start_on(shellpages.invoking_page("""
        var api = window.__WEBSHELL__, got = [];
        function wait(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
        api.listen('demo/ping', function (e) { got.push([e.event, e.payload]); }).then(function (unlisten) {
          return api.emit('demo/ping', {n: 1})
            .then(function () { return api.emitTo('main', 'demo/ping', 'to main'); })
            .then(function () { return api.emitTo('elsewhere', 'demo/ping', 'to nobody'); })
            .then(function () { return api.emit('demo/other', 'not listened'); })
            .then(function () { return wait(300); })
            .then(function () { return unlisten(); })
            .then(function () { return api.emit('demo/ping', 'after unlisten'); })
            .then(function () { return wait(300); })
            .then(function () { return kolmiCall('plugin:event|listen', {event: 'bad name!', handler: 9}); })
            .then(function (bad) { kolmiReport({kind: 'events', got: got, bad: bad}); });
        });
        """))
        report = self.wait_report("events")
        self.assertEqual(report["got"], [["demo/ping", {"n": 1}], ["demo/ping", "to main"]])
        self.assertEqual(report["bad"]["error"],
                         'plugin:event|listen: event names may only hold ASCII letters, digits and "-", "/", ":", "_"')

    def test_sub_frames_cannot_call_even_with_a_guessed_key(self):
        frame = shellpages.page("""
        var channel = window.webkit.messageHandlers.webshell, out = {kind: 'frame', own: typeof window.__WEBSHELL__};
        try { out.top = typeof window.top.__WEBSHELL__.invoke; } catch (e) { out.top = e.name; }
        function attempt(message) {
          return channel.postMessage(message).then(function (v) { return 'answered ' + v; },
                                                   function (e) { return e.message; });
        }
        var toggle = 'plugin:window|internal_toggle_maximize', named = JSON.stringify(toggle);
        Promise.all([attempt(named + '0123456789abcdef0123456789abcdef{}'), attempt(named + '{}'),
                     attempt([named + '0123456789abcdef0123456789abcdef+{}', {}]), attempt(toggle),
                     attempt([null, toggle, '{}'])]).then(function (r) {
          out.answers = r;
          kolmiReport(out);
        });
        """)
        # The frame's origin is one the tables admit: only the missing proof keeps it out.
        self.platform.serve_page(self.hosts["other"], "/pages/frame", frame)
        shell = self.start_on(shellpages.invoking_page("""
        window.addEventListener('load', function () {
          setTimeout(function () {
            kolmiCall('plugin:window|is_maximized', {}).then(function (r) { kolmiReport({kind: 'after', maximized: r}); });
          }, 1500);
        });
        """, extra_html='<iframe src="%s/pages/frame"></iframe>' % self.origin("other")))
        framed = self.wait_report("frame")
        self.assertEqual(framed["own"], "undefined")
        self.assertEqual(framed["top"], "SecurityError")
        self.assertEqual(framed["answers"], [refusal("plugin:window|internal_toggle_maximize")] * 3 + [refusal("")] * 2)
        self.assertEqual(self.wait_report("after")["maximized"], {"ok": True, "value": True})
        self.assertTrue(MAXIMIZED <= self.windows.state(self.main_window(shell)["id"]))

    def test_long_texts_arrive_whole(self):
        # Long texts of a plain argument object travel beside its JSON; each must arrive as sent,
        # a text with a lone surrogate as the JSON road gives it, and toJSON must still win.
        self.start_on(shellpages.invoking_page(r"""
        // A text of that many UTF-16 code units, surrogate pairs whole; with "/dir/" before it,
        // text(65531) makes a path of exactly 65536.
        function text(length) {
          var unit = 'a\u00e9\ud83d\ude00_z';
          return unit.repeat(Math.floor(length / unit.length)) + 'q'.repeat(length % unit.length);
        }
        var cases = [
          ['short', text(1000), text(1000)],
          ['below the limit', text(65530), text(65530)],
          ['at the limit', text(65531), text(65531)],
          ['large', text(3 << 20), text(3 << 20)],
          ['lone surrogate', text(70000) + '\ud800q', text(70000) + '\ufffdq']
        ];
        var calls = cases.map(function (c) {
          return kolmiCall('plugin:path|basename', {path: '/dir/' + c[1], ext: null});
        });
        calls.push(kolmiCall('plugin:path|basename', {path: '/dir/' + text(70000), toJSON: function () {
          return {path: '/dir/from-to-json'};
        }}));
        calls.push(kolmiCall('plugin:app|name\ud800', {}));
        Promise.all(calls).then(function (r) {
          var out = {kind: 'long'};
          cases.forEach(function (c, i) {
            out[c[0]] = r[i].ok ? r[i].value === c[2] : r[i].error;
          });
          out.toJSON = r[cases.length];
          out.name = r[cases.length + 1];
          kolmiReport(out);
        });
        """))
        long = self.wait_report("long", timeout=60)
        for case in ("short", "below the limit", "at the limit", "large", "lone surrogate"):
            with self.subTest(case=case):
                self.assertIs(long[case], True)
        self.assertEqual(long["toJSON"], {"ok": True, "value": "from-to-json"})
        self.assertEqual(long["name"]["error"], refusal("plugin:app|name\ufffd"))

    def test_arguments_nested_past_the_limit_are_not_json_and_the_shell_goes_on(self):
        # 512 levels with the argument object itself pass; one more is refused on every command.
        self.start_on(shellpages.invoking_page("""
        var api = window.__WEBSHELL__, got = [];
        function nested(levels) { var v = 1; for (var i = 0; i < levels; i++) v = i % 2 ? {k: v} : [v]; return v; }
        function depth(v) { var n = 0; while (typeof v === 'object') { v = Array.isArray(v) ? v[0] : v.k; n++; } return n; }
        api.listen('deep/ping', function (e) { got.push(depth(e.payload)); }).then(function () {
          return Promise.all([
            kolmiCall('plugin:event|emit', {event: 'deep/ping', payload: nested(511)}),
            kolmiCall('plugin:event|emit', {event: 'deep/ping', payload: nested(512)}),
            kolmiCall('plugin:event|emit_to', {target: 'main', event: 'deep/ping', payload: nested(512)}),
            kolmiCall('plugin:path|basename', {path: '/a/b', ext: nested(512)}),
            kolmiCall('kolmi_window_ctl', {op: 'center', extra: nested(512)})
          ]);
        }).then(function (r) {
          return kolmiCall('plugin:app|name').then(function (next) {
            setTimeout(function () { kolmiReport({kind: 'deep', r: r, next: next, got: got}); }, 300);
          });
        });
        """))
        deep = self.wait_report("deep")
        within, emit, emit_to, basename, window_ctl = deep["r"]
        self.assertEqual(within, {"ok": True, "value": None})
        not_json = 'argument "%s" cannot be read: the arguments are not JSON'
        self.assertEqual(emit["error"], "plugin:event|emit: " + not_json % "event")
        self.assertEqual(emit_to["error"], "plugin:event|emit_to: " + not_json % "target")
        self.assertEqual(basename["error"], "plugin:path|basename: " + not_json % "path")
        self.assertEqual(window_ctl["error"], "kolmi_window_ctl: " + not_json % "op")
        self.assertEqual(deep["next"], {"ok": True, "value": "Kolmi-inbox"})
        self.assertEqual(deep["got"], [511], "only the call within the limit was delivered")

    def test_bad_input_gets_clear_errors(self):
        self.start_on(shellpages.invoking_page("""
        var deep = {}, cursor = deep;
        for (var i = 0; i < 3000; i++) { cursor.x = {}; cursor = cursor.x; }
        var huge = 'a'.repeat(16 * 1024 * 1024);
        var longName = 'n'.repeat(1024 * 1024);
        var many = [];
        for (var j = 0; j < 300; j++) many.push(kolmiCall('plugin:app|version'));
        Promise.all([
          kolmiCall('plugin:path|basename', {path: 5}),
          kolmiCall('plugin:path|basename', new Uint8Array([1, 2, 3])),
          kolmiCall('plugin:path|basename', {path: '/x/' + huge}),
          kolmiCall('plugin:app|name', {deep: deep, extra: [1, 'two']}),
          kolmiCall(longName, {}),
          kolmiCall(42, {}),
          kolmiCall('plugin:app|name', null),
          kolmiCall('plugin:path|join', {paths: ['a', 7]}),
          kolmiCall('plugin:path|resolve_directory', {directory: 'nowhere'}),
          kolmiCall('plugin:window|title', {label: 'no-such-window'}),
          Promise.all(many)
        ]).then(function (r) {
          kolmiReport({kind: 'bad', wrongType: r[0], raw: r[1], hugeLength: r[2].ok ? r[2].value.length : r[2],
                       deep: r[3], longName: r[4].ok ? r[4] : r[4].error.length, longNameStart: r[4].error.slice(0, 12),
                       number: r[5], nullArgs: r[6], list: r[7], folder: r[8], window: r[9],
                       many: r[10].filter(function (x) { return x.ok && x.value === '1.0.0'; }).length});
        });
        """))
        bad = self.wait_report("bad", timeout=60)
        self.assertEqual(bad["wrongType"]["error"], 'plugin:path|basename: argument "path" must be a string, not a number')
        self.assertEqual(bad["raw"]["error"], 'plugin:path|basename: argument "path" cannot be read from a raw byte body')
        self.assertEqual(bad["hugeLength"], 16 * 1024 * 1024)
        self.assertEqual(bad["deep"], {"ok": True, "value": "Kolmi-inbox"})
        self.assertEqual(bad["longName"], len(refusal("n" * 1024 * 1024)))
        self.assertEqual(bad["longNameStart"], "Command nnnn")
        self.assertEqual(bad["number"]["error"], refusal("42"))
        self.assertEqual(bad["nullArgs"], {"ok": True, "value": "Kolmi-inbox"})
        self.assertEqual(bad["list"]["error"], 'plugin:path|join: argument "paths" must be a list of strings')
        self.assertEqual(bad["folder"]["error"], 'plugin:path|resolve_directory: no "nowhere" folder is known here')
        self.assertEqual(bad["window"]["error"], 'plugin:window|title: no window is labelled "no-such-window"')
        self.assertEqual(bad["many"], 300)
