"""Entry from outside: re-runs the given mode in fresh namespaces, with its own PID 1."""

import os
import sys

INIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "init.py")


def enter(mode, args):
    if os.geteuid() != 0:
        sys.exit("e2e: the sandbox needs root (network, mount and PID namespaces)")
    # --kill-child: if this process dies, the namespace's init and so all it holds die too.
    command = ["unshare", "--net", "--mount", "--pid", "--fork", "--mount-proc", "--kill-child",
               "/usr/bin/python3", INIT, mode, *args]
    os.execvp(command[0], command)
