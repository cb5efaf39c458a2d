"""Further windows through the real binary: labels, addresses, sizes, titles, scripts, rights."""

import json
import os

import commandpages
import shellpages
from harness.case import E2ETestCase
from harness.display import start_display
from harness.wait import wait_until
from harness.windows import Windows

PANEL_PATH = "/app/inbox?standalone=1&sv=1.0.0.13"
DEFAULT_TITLE = "\u06a9\u0644\u0645\u06cc"

# Opens one label eight times at once; gives each answer (null, or the error text).
OVERLAPPING_OPENS_JS = """
Promise.all([0, 1, 2, 3, 4, 5, 6, 7].map(function () {
  return window.__WEBSHELL__.invoke('kolmi_open_window', {url: %s, label: %s})
      .then(function () { return null; }, function (e) { return e; });
}))
"""


class FurtherWindowsTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.shell, self.main = commandpages.start_driven_shell(self)
        self.main_window = self.windows.wait_for(lambda w: w["pid"] == self.shell.pid, timeout=30,
                                                 what="the main window")

    def address(self, tag, origin=None):
        return (origin or self.origin()) + "/app/inbox?d=" + tag

    def open(self, args):
        answer = self.main.call("kolmi_open_window", args, timeout=30)
        return answer["value"] if answer["ok"] else answer["error"]

    def labels(self):
        return set(self.main.value("plugin:window|get_all_windows"))

    def shell_windows(self):
        return [w for w in self.windows.list() if w["pid"] == self.shell.pid]

    def window_titled(self, title):
        return self.windows.wait_for(lambda w: w["pid"] == self.shell.pid and w["title"] == title, timeout=20,
                                     what="a window titled %r" % title)

    def test_labels_keep_their_allowed_characters_up_to_48(self):
        sixty = ("kolmi-battle-" + "0123456789" * 5)[:60]
        spaced = ".".join("kolmi-battle-" + "abcdefghij" * 4)[:200]
        spaced_allowed = "".join(c for c in spaced if c != ".")
        self.assertGreater(len(spaced_allowed), 48)
        cases = [("kolmi-battle-a/b c!d.e?f", "kolmi-battle-abcdef"),
                 (sixty, sixty[:48]),
                 (spaced, spaced_allowed[:48]),
                 ("private-\u00e4\u20ac_x", "private-_x"),
                 ("\u00c4\u00d6\u00dc\u0627\u0628", "kolmi-game"),
                 ("", "kolmi-game"),
                 (None, "kolmi-game")]
        for n, (label, expected) in enumerate(cases):
            with self.subTest(label=label):
                args = {"url": self.address("l%d" % n)}
                if label is not None:
                    args["label"] = label
                self.assertIsNone(self.open(args))
                self.assertIn(expected, self.labels())
        # The three that clean to nothing share the one "kolmi-game" window.
        self.assertEqual(self.labels(), {"main"} | {expected for _, expected in cases})
        wait_until(lambda: len(self.shell_windows()) == 6, 20, "six windows")

    def test_addresses_on_the_panel_host_open_and_others_are_refused(self):
        web_host = self.hosts["web"]
        upper = "HTTPS://" + web_host.upper() + "/app/inbox?d=upper"
        accepted = [(self.origin(port=8443) + "/app/inbox?d=port#part", "port",
                     self.origin(port=8443) + "/app/inbox?d=port#part"),
                    (upper, "upper", self.origin() + "/app/inbox?d=upper"),
                    (self.origin() + ":443/app/inbox?d=default", "default", self.origin() + "/app/inbox?d=default")]
        for url, tag, href in accepted:
            with self.subTest(url=url):
                self.assertIsNone(self.open({"url": url, "label": "kolmi-battle-" + tag}))
                page = commandpages.PageDriver(self, tag).wait_ready()
                self.assertEqual(page["href"], href)
        refused = [("http://" + web_host + "/app/inbox?d=http", "kolmi_open_window: foreign host refused"),
                   (self.origin("other") + "/app/inbox", "kolmi_open_window: foreign host refused"),
                   (self.origin("lookalike") + "/app/inbox", "kolmi_open_window: foreign host refused"),
                   (self.origin("suffixed") + "/app/inbox", "kolmi_open_window: foreign host refused"),
                   ("wss://" + web_host + "/", "kolmi_open_window: foreign host refused"),
                   ("/app/inbox?d=relative", "kolmi_open_window: bad address"),
                   ("app/inbox", "kolmi_open_window: bad address"),
                   ("", "kolmi_open_window: bad address"),
                   ("https://", "kolmi_open_window: bad address")]
        before = self.labels()
        for url, error in refused:
            with self.subTest(url=url):
                self.assertEqual(self.open({"url": url, "label": "kolmi-battle-refused"}), error)
        self.assertEqual(self.labels(), before)
        # The argument reader comes first: a bad `url` type, and bad types of the optional keys.
        for args, key in [({}, "url"), ({"url": 5}, "url"), ({"url": self.address("t"), "width": "1"}, "width"),
                          ({"url": self.address("t"), "height": [1]}, "height"),
                          ({"url": self.address("t"), "label": 7}, "label"),
                          ({"url": self.address("t"), "title": False}, "title"),
                          ({"url": "http://foreign.test/", "title": {}}, "title")]:
            with self.subTest(args=args):
                error = self.open(args)
                self.assertIn("kolmi_open_window", error)
                self.assertIn(key, error)
        self.assertEqual(self.labels(), before)

    def large_display(self):
        """A display of its own, large enough that the window manager leaves every size alone."""
        directory = os.path.join(self.logdir, "large-display")
        os.makedirs(directory)
        display = start_display(directory, size="7800x4500x24")
        for process in display.processes:
            self.addCleanup(process.wait)
            self.addCleanup(process.terminate)
        env = dict(self.env, DISPLAY=display.name)
        return env, Windows(env)

    def test_sizes_are_clamped_and_titles_default_to_the_product_name(self):
        env, windows = self.large_display()
        self.shell.stop()
        self.platform.reset()
        self.shell, self.main = commandpages.start_driven_shell(self, env=env)
        self.windows = windows
        cases = [("small", {"width": 100, "height": 100}, (480, 360)),
                 ("large", {"width": 10000, "height": 5000}, (7680, 4320)),
                 ("none", {}, (1280, 800)),
                 ("null", {"width": None, "height": None}, (1280, 800)),
                 ("fraction", {"width": 640.5, "height": 480.25}, (641, 480))]
        # Each window is closed after its checks: several windows of display size at once make
        # software rendering slow enough to stall the main page's answers on a loaded machine.
        for tag, sizes, expected in cases:
            with self.subTest(sizes=sizes):
                label = "kolmi-battle-" + tag
                before = {w["id"] for w in self.shell_windows()}
                self.assertIsNone(self.open(dict(url=self.address(tag), label=label, **sizes)))
                inner = self.main.value("plugin:window|inner_size", {"label": label})
                self.assertEqual((inner["width"], inner["height"]), expected)
                self.assertEqual(self.main.value("plugin:window|title", {"label": label}), DEFAULT_TITLE)
                self.assertFalse(self.main.value("plugin:window|is_maximized", {"label": label}))
                opened = self.windows.wait_for(lambda w: w["pid"] == self.shell.pid and w["id"] not in before,
                                               timeout=20, what="the window %s" % label)
                self.windows.close(opened["id"])
                self.windows.wait_gone(opened["id"], timeout=20)
        self.assertIsNone(self.open({"url": self.address("empty"), "label": "kolmi-battle-empty", "title": ""}))
        self.assertEqual(self.main.value("plugin:window|title", {"label": "kolmi-battle-empty"}), "")
        self.assertIsNone(self.open({"url": self.address("named"), "label": "kolmi-battle-named", "title": "Named"}))
        self.window_titled("Named")

    def test_further_window_gets_the_built_in_panel_address_and_shares_site_data(self):
        self.main.js("document.cookie = 'shared=from-main; Secure; Path=/'")
        self.assertIsNone(self.open({"url": self.address("further"), "label": "kolmi-battle-further"}))
        page = commandpages.PageDriver(self, "further").wait_ready()
        self.assertEqual(page["panel"], self.origin() + PANEL_PATH)
        self.assertFalse(page["hasBoot"])
        self.assertIn("shared=from-main", page["cookie"])
        further = self.window_titled(DEFAULT_TITLE)
        wait_until(lambda: self.windows.active() == further["id"], 10, "the new window to have the focus")
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_VERT", self.windows.state(further["id"]))

        # On the launcher, the window's guard sends it to the built-in panel, not to its own start.
        self.platform.serve_page(self.hosts["web"], "/home", shellpages.page(""))
        self.assertIsNone(self.open({"url": self.origin() + "/home", "label": "kolmi-battle-launcher"}))
        bounced = commandpages.PageDriver(self, "panel").wait_ready()
        self.assertEqual(bounced["href"], self.origin() + PANEL_PATH)

    def test_an_open_label_is_brought_forward_unchanged_and_a_closed_one_opens_anew(self):
        self.assertIsNone(self.open({"url": self.address("first"), "label": "kolmi-battle-f", "title": "First"}))
        first = self.window_titled("First")
        first_page = commandpages.PageDriver(self, "first")
        first_page.wait_ready()
        size_before = self.main.value("plugin:window|inner_size", {"label": "kolmi-battle-f"})
        self.windows.activate(self.main_window["id"])
        wait_until(lambda: self.windows.active() == self.main_window["id"], 10, "the main window in front")

        self.assertIsNone(self.open({"url": self.address("second"), "label": "kolmi-battle-f", "title": "Second",
                                     "width": 500, "height": 400}))
        wait_until(lambda: self.windows.active() == first["id"], 10, "the open window to come to the front")
        self.assertEqual(len(self.shell_windows()), 2)
        self.assertEqual(self.main.value("plugin:window|title", {"label": "kolmi-battle-f"}), "First")
        self.assertEqual(first_page.js("location.href"), self.address("first"))
        self.assertEqual(self.main.value("plugin:window|inner_size", {"label": "kolmi-battle-f"}), size_before)

        # "main" is the main window: brought forward, its page kept, the address still checked.
        self.assertEqual(self.open({"url": "http://" + self.hosts["web"] + "/", "label": "main"}),
                         "kolmi_open_window: foreign host refused")
        self.assertIsNone(self.open({"url": self.address("elsewhere"), "label": "main"}))
        wait_until(lambda: self.windows.active() == self.main_window["id"], 10, "the main window in front")
        self.assertEqual(self.main.js("location.href"), self.address("main"))

        self.windows.close(first["id"])
        self.windows.wait_gone(first["id"])
        wait_until(lambda: "kolmi-battle-f" not in self.labels(), 10, "the label to be free")
        self.assertIsNone(self.open({"url": self.address("again"), "label": "kolmi-battle-f", "title": "Again"}))
        self.window_titled("Again")
        self.assertEqual(commandpages.PageDriver(self, "again").wait_ready()["href"], self.address("again"))

    def test_overlapping_opens_of_a_new_label_answer_the_failed_build(self):
        # Lookup and build are two steps: calls sent together may all find no window, and the
        # framework, which keeps labels unique, then refuses every build but the first.
        url = self.origin() + "/pages/hello.html"
        for attempt in range(10):
            label = "overlap-%d" % attempt
            refused = 'a window labelled "%s" already exists' % label
            answers = self.main.js(OVERLAPPING_OPENS_JS % (json.dumps(url), json.dumps(label)), timeout=30)
            self.assertLessEqual(set(answers), {None, refused})
            self.assertIn(None, answers)
            self.assertEqual(sorted(self.labels()), sorted(["main"] + ["overlap-%d" % n for n in range(attempt + 1)]))
            if refused in answers:
                break
        self.assertIn(refused, answers, "no two opens overlapped in 10 attempts")

    def test_rights_follow_the_label_patterns(self):
        cases = [(None, "game", False), ("kolmi-battle-x", "battle", True), ("private-x", "private", True),
                 ("kolmi-battlex", "near", False)]
        for label, tag, admitted in cases:
            with self.subTest(label=label):
                args = {"url": self.address(tag)}
                if label:
                    args["label"] = label
                self.assertIsNone(self.open(args))
                page = commandpages.PageDriver(self, tag)
                page.wait_ready()
                for command, args in [("kolmi_window_ctl", {"op": "framed"}), ("tts_available", {}),
                                      ("plugin:window|title", {})]:
                    answer = page.call(command, args)
                    if admitted:
                        self.assertTrue(answer["ok"], answer)
                    else:
                        self.assertEqual(answer["error"], "Command %s not allowed by ACL" % command)
