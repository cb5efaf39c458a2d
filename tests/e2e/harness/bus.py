"""A private session bus, with gnome-keyring unlocked on it or with no Secret Service at all."""

import os
import subprocess

from . import users
from .process import stop_all
from .wait import wait_until

SYSTEM_SERVICES = "/usr/share/dbus-1/services"
SECRET_SERVICE_NAMES = ("org.freedesktop.secrets", "org.freedesktop.impl.portal.Secret", "org.gnome.keyring")

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={socket_dir}</listen>
  <servicedir>{service_dir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <auth>EXTERNAL</auth>
</busconfig>
"""


def _service_name(path):
    with open(path) as f:
        for line in f:
            if line.startswith("Name="):
                return line[len("Name="):].strip()
    return ""


def _user_prefix(user):
    return users.as_user([], user) if user else []


class SessionBus:
    """A bus daemon of our own; `env` must already hold HOME and the XDG folders.

    Services the bus activates inherit the bus's environment, so it is started with
    the environment of the home it serves. With secrets=True gnome-keyring runs in
    the foreground, unlocked, before any client: on an empty data folder it creates
    the default "login" collection without a prompt.
    """

    def __init__(self, directory, env, secrets=True, log_dir=None, user=None, password="kolmi-e2e"):
        os.makedirs(directory, exist_ok=True)
        services = os.path.join(directory, "services")
        os.makedirs(services, exist_ok=True)
        for name in sorted(os.listdir(SYSTEM_SERVICES)):
            path = os.path.join(SYSTEM_SERVICES, name)
            if not secrets and _service_name(path).startswith(SECRET_SERVICE_NAMES):
                continue
            os.symlink(path, os.path.join(services, name))
        socket_dir = os.path.join(directory, "socket")
        os.makedirs(socket_dir, exist_ok=True)
        config = os.path.join(directory, "bus.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(socket_dir=socket_dir, service_dir=services))
        if user:
            subprocess.run(["chown", "-R", user, directory], check=True)
        log_dir = log_dir or directory
        self.user = user
        self.processes = []
        self._bus_log = open(os.path.join(log_dir, "bus.log"), "a")
        self.daemon = subprocess.Popen(
            _user_prefix(user) + ["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._bus_log, text=True)
        self.processes.append(self.daemon)
        self.address = self.daemon.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon gave no address; see %s" % self._bus_log.name)
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        if secrets:
            keyring = subprocess.Popen(
                _user_prefix(user) + ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                env=self.env, stdin=subprocess.PIPE, stdout=self._bus_log, stderr=self._bus_log, text=True)
            self.processes.append(keyring)
            keyring.stdin.write(password)
            keyring.stdin.close()
            wait_until(lambda: self.has_owner("org.freedesktop.secrets") or keyring.poll() is not None,
                       10, "gnome-keyring to own org.freedesktop.secrets")
            if keyring.poll() is not None:
                self.stop()
                raise RuntimeError("gnome-keyring-daemon ended at start; see %s" % self._bus_log.name)

    def has_owner(self, name):
        # A session bus admits its own user only, so the check runs as that user.
        out = subprocess.run(
            _user_prefix(self.user) + ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return "boolean true" in out.stdout

    def stop(self):
        stop_all(self.processes)
        if self.daemon.stdout:
            self.daemon.stdout.close()
        self._bus_log.close()
