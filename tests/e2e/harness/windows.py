"""Observing and driving top-level windows on the sandbox's display."""

import subprocess

from .wait import wait_until


class Windows:
    def __init__(self, env):
        self.env = env

    def _out(self, *argv):
        return subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True).stdout

    def list(self):
        """Managed windows: dicts with id (int), pid, x, y, width, height, title."""
        found = []
        for line in self._out("wmctrl", "-lpG").splitlines():
            parts = line.split(None, 8)
            if len(parts) < 8:
                continue
            found.append({"id": int(parts[0], 16), "desktop": int(parts[1]), "pid": int(parts[2]),
                          "x": int(parts[3]), "y": int(parts[4]), "width": int(parts[5]),
                          "height": int(parts[6]), "title": parts[8] if len(parts) > 8 else ""})
        return found

    def wait_for(self, predicate, timeout=10, what="a window"):
        return wait_until(lambda: next((w for w in self.list() if predicate(w)), None), timeout, what)

    def wait_gone(self, window_id, timeout=10):
        wait_until(lambda: all(w["id"] != window_id for w in self.list()), timeout,
                   "window 0x%x to close" % window_id)

    def state(self, window_id):
        """The _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_FOCUSED"}."""
        text = self._out("xprop", "-id", str(window_id), "_NET_WM_STATE")
        _, _, atoms = text.partition("=")
        return {a.strip() for a in atoms.split(",") if a.strip()}

    def prop(self, window_id, name):
        return self._out("xprop", "-id", str(window_id), name).strip()

    def active(self):
        text = self._out("xdotool", "getactivewindow").strip()
        return int(text) if text.isdigit() else None

    def change_state(self, window_id, action, *props):
        """wmctrl -b: action "add", "remove" or "toggle"; props like "maximized_vert", "fullscreen"."""
        subprocess.run(["wmctrl", "-i", "-r", hex(window_id), "-b", ",".join((action,) + props)],
                       env=self.env, check=True)

    def activate(self, window_id):
        subprocess.run(["wmctrl", "-i", "-a", hex(window_id)], env=self.env, check=True)

    def close(self, window_id):
        subprocess.run(["wmctrl", "-i", "-c", hex(window_id)], env=self.env, check=True)

    def key(self, window_id, *keys):
        subprocess.run(["xdotool", "key", "--window", str(window_id), *keys], env=self.env, check=True)
