"""Real X drags: a GTK drag source window and the pointer, driven with xdotool.

The source runs in Debian's /usr/bin/python3, which has GTK's introspection bindings
(python3-gi, gir1.2-gtk-3.0). A drag is a press on the source, moves onto the target and
a release; every step waits for what the source or the page reports.
"""

import json
import os
import subprocess

from .wait import DeadlineExceeded, wait_until

SYSTEM_PYTHON = "/usr/bin/python3"
SOURCE_PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")


class DragSource:
    """The drag source window: kind "uris", "text" or "link" (see drag_source.py)."""

    def __init__(self, case, kind, items, env=None):
        self.process = case.start([SYSTEM_PYTHON, SOURCE_PROGRAM, kind, *items], env=env, name="drag-source")
        ready = self.wait_event("ready", timeout=20)
        self.x, self.y = ready["x"], ready["y"]

    def events(self):
        found = []
        for line in self.process.stdout().splitlines():
            try:
                found.append(json.loads(line))
            except ValueError:
                pass
        return found

    def wait_event(self, event, count=1, timeout=10):
        """The `count`-th report of `event` from the source."""
        def seen():
            if self.process.returncode is not None:
                raise AssertionError("the drag source ended: %s" % self.process.stderr()[-2000:])
            matching = [e for e in self.events() if e["event"] == event]
            return matching[count - 1] if len(matching) >= count else None
        return wait_until(seen, timeout, "the drag source's %s report #%d" % (event, count), interval=0.05)


class Pointer:
    """The display's core pointer and keyboard through XTEST."""

    def __init__(self, env):
        self.env = env
        self.pressed = False

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def move(self, x, y):
        self._xdotool("mousemove", str(int(x)), str(int(y)))

    def press(self):
        self._xdotool("mousedown", "1")
        self.pressed = True

    def release(self):
        """Lets go of button 1; a drag cancelled from the keyboard still holds it."""
        self._xdotool("mouseup", "1")
        self.pressed = False

    def let_go(self):
        """For a test's end: the display is shared, so no test leaves the button held."""
        if self.pressed:
            self.release()

    def key(self, name):
        self._xdotool("key", name)

    def glide(self, start, end, step=40):
        """Moves from `start` to `end` in steps of at most `step` px: a drag source sends
        positions as the pointer's motions reach it."""
        (x0, y0), (x1, y1) = start, end
        steps = max(1, int(max(abs(x1 - x0), abs(y1 - y0)) // step))
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)

    def nudge_until(self, point, predicate, timeout, what):
        """Moves within 6 px of `point` until `predicate` holds, and stays where it is then.

        A drop target hears of the pointer only when it moves, so the pointer keeps moving
        while the test waits for the answer; gives the predicate's value.
        """
        x, y = point
        offsets = [(0, 0), (6, 0), (6, 6), (0, 6)]
        turn = [0]

        def moved_and_seen():
            dx, dy = offsets[turn[0] % len(offsets)]
            turn[0] += 1
            self.move(x + dx, y + dy)
            return predicate()
        return wait_until(moved_and_seen, timeout, what, interval=0.1)

    def location(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def start_drag(self, source, timeout=10):
        """Presses on the source's button and moves until the source says the drag began.

        A press that the source does not report (it can come while the window manager is
        still restacking after the last drag) is let go and made again.
        """
        def count(event):
            return len([e for e in source.events() if e["event"] == event])
        presses, begun = count("press"), count("begin")

        def pressed():
            if self.pressed:
                self.release()
            self.move(source.x, source.y)
            self.press()
            try:
                return wait_until(lambda: count("press") > presses, 2, "the source to see the press")
            except DeadlineExceeded:
                return False
        wait_until(pressed, timeout, "a press on the drag source", interval=0)
        self.nudge_until((source.x + 12, source.y + 12), lambda: count("begin") > begun, timeout,
                         "the drag to begin")
