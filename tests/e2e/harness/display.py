"""Xvfb with openbox, and small window observers over xdotool, xprop and wmctrl."""

import os
import subprocess

from .wait import wait_until


class Display:
    def __init__(self, name, processes):
        self.name = name
        self.processes = processes


def start_display(log_dir, size="1280x1024x24"):
    read_fd, write_fd = os.pipe()
    log = open(os.path.join(log_dir, "xvfb.log"), "w")
    # -displayfd picks a free display number; the socket lives in the sandbox's own /tmp.
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-noreset", "-screen", "0", size],
        pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    log.close()
    if not number:
        raise RuntimeError("Xvfb did not start; see %s/xvfb.log" % log_dir)
    name = ":" + number
    wm_home = os.path.join(log_dir, "..", "wm-home")
    os.makedirs(wm_home, exist_ok=True)
    env = {"DISPLAY": name, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": wm_home}
    wm_log = open(os.path.join(log_dir, "openbox.log"), "w")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                          stdout=wm_log, stderr=subprocess.STDOUT)
    wm_log.close()
    wait_until(lambda: "window id" in _xprop_root(env, "_NET_SUPPORTING_WM_CHECK") or wm.poll() is not None,
               10, "openbox to manage the display")
    if wm.poll() is not None:
        raise RuntimeError("openbox ended at start; see %s/openbox.log" % log_dir)
    return Display(name, [xvfb, wm])


def _xprop_root(env, prop):
    return subprocess.run(["xprop", "-root", prop], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout
