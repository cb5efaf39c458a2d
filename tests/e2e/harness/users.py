"""An unprivileged user for the cases that depend on file permissions (root bypasses them)."""

import pwd
import subprocess

USER = "kolmi-e2e"


def unprivileged_user():
    """Creates the user once on this machine; returns its pwd entry."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        pass
    # Another run may create it at the same moment: its "already exists" is fine.
    subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", USER],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pwd.getpwnam(USER)


def as_user(argv, user=USER):
    """argv run as `user`, with the environment kept as it is (HOME included).

    setpriv execs the command itself: no PAM session, no parent in between that
    would delay the command's end when it is signalled.
    """
    return ["setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups", "--", *argv]
