"""The window control command through the real binary, observed on the real window."""

import subprocess

import commandpages
from harness.case import E2ETestCase
from harness.wait import wait_until

MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
FULLSCREEN = "_NET_WM_STATE_FULLSCREEN"
SCREEN = (1280, 1024)


class WindowControlTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.shell, self.page = commandpages.start_driven_shell(self)
        self.window = self.windows.wait_for(lambda w: w["pid"] == self.shell.pid, timeout=30, what="the main window")
        self.wait_state(lambda s: MAXIMIZED <= s, "the main window to be maximized")

    def wait_state(self, predicate, what):
        return wait_until(lambda: predicate(self.windows.state(self.window["id"])), 10, what)

    def geometry(self):
        return next(w for w in self.windows.list() if w["id"] == self.window["id"])

    def wait_size(self, width, height):
        def sized():
            inner = self.page.value("plugin:window|inner_size")
            return (inner["width"], inner["height"]) == (width, height) and inner
        wait_until(sized, 10, "the window to be %s x %s" % (width, height))
        return wait_until(lambda: (lambda g: (g["width"], g["height"]) == (width, height) and g)(self.geometry()),
                          10, "the X window to be %s x %s" % (width, height))

    def ctl(self, op, **sizes):
        answer = self.page.call("kolmi_window_ctl", dict(op=op, **sizes))
        return answer["value"] if answer["ok"] else answer["error"]

    def test_size_restores_clamps_and_centres(self):
        # From maximized, then from fullscreen: both states are left before the size is set.
        self.assertEqual(self.ctl("size"), None)
        self.wait_state(lambda s: not (MAXIMIZED & s), "the window to leave maximized")
        self.wait_size(1280, 800)

        self.assertEqual(self.ctl("fullscreen"), None)
        self.wait_state(lambda s: FULLSCREEN in s, "fullscreen")
        self.assertEqual(self.ctl("size", width=640, height=480), None)
        self.wait_state(lambda s: FULLSCREEN not in s, "the window to leave fullscreen")
        placed = self.wait_size(640, 480)
        wait_until(lambda: self.centred(self.geometry()), 10, "the window to be centred: %r" % (self.geometry(),))

    def test_size_clamps_in_a_window_without_a_minimum(self):
        # The main window keeps its minimum of 480 x 360; a further window has none.
        further = self.open_further("w1")
        cases = [({"width": 100, "height": 100}, (320, 240)),
                 ({"width": 10000, "height": 5000}, (7680, 4320)),
                 ({"width": 1000.5}, (1001, 800)),
                 ({"width": None, "height": None}, (1280, 800)),
                 ({"width": 319.5, "height": 240.4}, (320, 240)),
                 ({"height": 300.25}, (1280, 300))]
        for sizes, expected in cases:
            with self.subTest(sizes=sizes):
                self.assertEqual(further.call("kolmi_window_ctl", dict(op="size", **sizes))["ok"], True)
                inner = wait_until(lambda: (lambda i: (i["width"], i["height"]) == expected and i)(
                    further.value("plugin:window|inner_size")), 10, "inner size %s" % (expected,))
                self.assertEqual((inner["width"], inner["height"]), expected)

    def open_further(self, tag):
        further = commandpages.PageDriver(self, tag)
        self.assertTrue(self.page.call("kolmi_open_window", {
            "url": self.origin() + "/app/inbox?d=" + tag, "label": "kolmi-battle-" + tag})["ok"])
        further.wait_ready()
        return further

    def centred(self, geometry):
        middle_x = geometry["x"] + geometry["width"] / 2
        middle_y = geometry["y"] + geometry["height"] / 2
        return abs(middle_x - SCREEN[0] / 2) <= 30 and abs(middle_y - SCREEN[1] / 2) <= 40

    def test_frame_maximize_and_fullscreen(self):
        self.assertEqual(self.ctl("size", width=800, height=600), None)
        self.wait_size(800, 600)

        self.assertEqual(self.ctl("frameless"), None)
        wait_until(lambda: self.page.value("plugin:window|is_decorated") is False, 10, "no decorations")
        wait_until(lambda: self.frame_extents() == [0, 0, 0, 0], 10, "the frame to go")
        self.assertEqual(self.ctl("framed"), None)
        wait_until(lambda: self.page.value("plugin:window|is_decorated") is True, 10, "decorations")
        wait_until(lambda: sum(self.frame_extents()) > 0, 10, "the frame to come back")

        self.assertEqual(self.ctl("maximize"), None)
        self.wait_state(lambda s: MAXIMIZED <= s, "maximized")
        self.assertTrue(self.page.value("plugin:window|is_maximized"))
        self.assertEqual(self.ctl("fullscreen"), None)
        self.wait_state(lambda s: FULLSCREEN in s, "fullscreen")
        wait_until(lambda: self.page.value("plugin:window|is_fullscreen") is True, 10, "the fullscreen query")

    def frame_extents(self):
        text = self.windows.prop(self.window["id"], "_NET_FRAME_EXTENTS")
        _, _, values = text.partition("=")
        return [int(v) for v in values.split(",")] if values.strip() else None

    def test_unknown_ops_and_argument_errors_leave_the_window_alone(self):
        for op in ["Size", " size", "size ", "CLOSE", "minimize", "unmaximize", ""]:
            with self.subTest(op=op):
                self.assertEqual(self.ctl(op), "kolmi_window_ctl: unknown op")
        bad = [{"op": "close", "width": "wide"}, {"op": "close", "height": [1]}, {"op": "close", "width": True},
               {"width": 800}, {"op": 5}, {"op": None}]
        for args in bad:
            with self.subTest(args=args):
                error = self.page.error("kolmi_window_ctl", args)
                key = "op" if "op" not in args or not isinstance(args["op"], str) else (
                    "width" if "width" in args else "height")
                self.assertIn("kolmi_window_ctl", error)
                self.assertIn(key, error)
        self.assertTrue(MAXIMIZED <= self.windows.state(self.window["id"]))
        self.assertIsNone(self.shell.returncode)
        self.assertTrue(any(w["id"] == self.window["id"] for w in self.windows.list()))

    def test_front_raises_and_focuses_the_calling_window_and_close_ends_the_last(self):
        further = self.open_further("w1")
        other = self.windows.wait_for(lambda w: w["pid"] == self.shell.pid and w["id"] != self.window["id"],
                                      timeout=30, what="the further window")
        wait_until(lambda: self.windows.active() == other["id"], 10, "the further window to take the focus")

        subprocess.run(["xdotool", "windowminimize", str(self.window["id"])], env=self.env, check=True)
        self.wait_state(lambda s: "_NET_WM_STATE_HIDDEN" in s, "the main window to be minimized")
        self.assertEqual(self.ctl("front"), None)
        self.wait_state(lambda s: "_NET_WM_STATE_HIDDEN" not in s, "the main window to come back")
        wait_until(lambda: self.windows.active() == self.window["id"], 10, "the main window to take the focus")

        # Only the calling window closes; the last one to close ends the program.
        further.send({"command": "kolmi_window_ctl", "args": {"op": "close"}})
        self.windows.wait_gone(other["id"])
        self.assertIsNone(self.shell.returncode)
        self.page.send({"command": "kolmi_window_ctl", "args": {"op": "close"}})
        self.windows.wait_gone(self.window["id"])
        self.assertEqual(self.shell.wait(15), 0)


