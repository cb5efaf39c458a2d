"""The sandbox, built inside fresh network, mount and PID namespaces (see init.py).

Loopback only, a private /tmp, a hosts file naming every test host, a resolver that
reaches nothing, a per-run CA trusted through the system bundle path, the fake
platform, Xvfb with openbox, a session bus with an unlocked keyring, and a clean
environment with a temporary home. Everything ends with the PID namespace.
"""

import json
import os
import subprocess
import sys
import tempfile

from . import bus, display, pki, settings
from .process import stop_all
from .wait import wait_until

CONTROL_PORT = 9797
PROXY_PORT = 3128
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
STANDINS_DIR = os.path.join(settings.E2E_DIR, "standins")
STANDIN_PROGRAMS = ("spd-say", "xdg-open")
SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin"


def _run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _bind(source, target):
    _run("mount", "--bind", source, target)


def _rbind(source, target):
    """A bind that brings the mounts below the source along (a nested sandbox's tree is one)."""
    _run("mount", "--rbind", source, target)


def _private_tmp():
    """A tmpfs over /tmp; paths of the tree under test that lived in /tmp stay reachable."""
    wanted = [settings.REPO_DIR, settings.build_dir(), os.getcwd()]
    wanted += [os.path.abspath(os.environ[v]) for v in ("KOLMI_E2E_TESTS_DIR", "KOLMI_E2E_LOGS")
               if os.environ.get(v)]
    keep = sorted({p for p in wanted if p.startswith("/tmp/")})
    if os.environ.get("KOLMI_E2E_LOGS"):
        os.makedirs(os.environ["KOLMI_E2E_LOGS"], exist_ok=True)
    if keep:
        # The old /tmp stays in view on /mnt (in this mount namespace only) while its paths are carried over.
        _rbind("/tmp", "/mnt")
    _run("mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp")
    for path in keep:
        old = os.path.join("/mnt", os.path.relpath(path, "/tmp"))
        if os.path.isdir(old):
            os.makedirs(path, exist_ok=True)
            _rbind(old, path)
    if keep:
        _run("umount", "--recursive", "/mnt")
    if os.getcwd().startswith("/tmp"):
        os.chdir(os.getcwd())


def make_home(root):
    """A fresh home with its own XDG folders; returns the environment entries for it."""
    dirs = {
        "HOME": root,
        "XDG_CACHE_HOME": os.path.join(root, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(root, ".config"),
        "XDG_DATA_HOME": os.path.join(root, ".local", "share"),
        "XDG_STATE_HOME": os.path.join(root, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "TMPDIR": os.path.join(root, "tmp"),
    }
    for path in dirs.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(dirs["XDG_RUNTIME_DIR"], 0o700)
    return dirs


class Sandbox:
    def __init__(self):
        self.settings = settings.load_settings()
        self.hosts = settings.test_hosts(self.settings)
        self.processes = []
        self.env = {}
        self.info = {}

    def start(self):
        _run("ip", "link", "set", "lo", "up")
        # Without a second IPv4 address glibc's AI_ADDRCONFIG hides 127.0.0.1 from WebKit.
        _run("ip", "addr", "add", "127.0.0.2/8", "dev", "lo")
        _private_tmp()
        # A fresh name even when a folder of an enclosing run was carried into this /tmp.
        self.work = tempfile.mkdtemp(prefix="kolmi-e2e-", dir="/tmp")
        os.chmod(self.work, 0o755)
        self.logs = os.path.join(self.work, "logs")
        os.makedirs(self.logs)
        self._resolution()
        self._trust()
        self._guard_programs()
        self._platform()
        self.display = display.start_display(self.logs)
        self.processes.extend(self.display.processes)
        home = make_home(os.path.join(self.work, "home"))
        base = self.base_env()
        base.update(home)
        self.bus = bus.SessionBus(os.path.join(self.work, "bus"), base, secrets=True, log_dir=self.logs)
        base["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env = base
        self._write_info()
        return self

    def _resolution(self):
        hosts = os.path.join(self.work, "hosts")
        with open(hosts, "w") as f:
            f.write("127.0.0.1 localhost\n::1 localhost ip6-localhost\n")
            for name in self.hosts.values():
                f.write("127.0.0.1 %s\n" % name)
        resolv = os.path.join(self.work, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        _bind(hosts, "/etc/hosts")
        _bind(resolv, os.path.realpath("/etc/resolv.conf"))

    def _trust(self):
        self.pki = pki.make_pki(os.path.join(self.work, "pki"), list(settings.certified(self.hosts).values()))
        bundle = os.path.join(self.work, "pki", "bundle.crt")
        with open(self.pki["ca.pem"]) as src, open(bundle, "w") as dst:
            dst.write(src.read())
        # WebKit (GnuTLS) and libcurl (OpenSSL) both read this one file.
        _bind(bundle, SYSTEM_BUNDLE)

    def _guard_programs(self):
        # A real speech client would spawn a daemon that outlives the run, and a real opener
        # would start whatever handles the file: where one is installed, cover it.
        for program in STANDIN_PROGRAMS:
            for directory in ("/usr/bin", "/bin", "/usr/local/bin"):
                path = os.path.join(directory, program)
                if os.path.isfile(path) and not os.path.islink(path):
                    _bind(os.path.join(STANDINS_DIR, program), path)

    def _platform(self):
        ready = os.path.join(self.work, "platform.ready")
        log = open(os.path.join(self.logs, "platform.log"), "w")
        proc = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(__file__), "platform_server.py"),
             "--cert", self.pki["server.pem"], "--key", self.pki["server.key"],
             "--pages", os.path.join(settings.E2E_DIR, "pages"),
             "--web-host", self.hosts["web"], "--control-port", str(CONTROL_PORT), "--proxy-port", str(PROXY_PORT),
             "--ready-file", ready],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.processes.append(proc)
        wait_until(lambda: os.path.exists(ready) or proc.poll() is not None, 10, "fake platform to listen")
        if proc.poll() is not None:
            raise RuntimeError("the fake platform did not start; see %s/platform.log" % self.logs)

    def base_env(self):
        """The clean environment every process in the sandbox starts from."""
        return {
            "PATH": STANDINS_DIR + ":" + SYSTEM_PATH,
            "LANG": "C.UTF-8",
            "DISPLAY": self.display.name,
            "KOLMI_STANDIN_LOG": os.path.join(self.work, "standins"),
            "KOLMI_TEST_PLATFORM": self.settings["web_origin"],
            "KOLMI_TEST_CONTROL": "http://127.0.0.1:%d" % CONTROL_PORT,
            "KOLMI_TEST_CA": self.pki["ca.pem"],
            "KOLMI_TEST_SANDBOX": os.path.join(self.work, "sandbox.json"),
            "KOLMI_BUILD_DIR": settings.build_dir(),
        }

    def _write_info(self):
        os.makedirs(self.env["KOLMI_STANDIN_LOG"], exist_ok=True)
        self.info = {
            "settings": self.settings,
            "hosts": self.hosts,
            "ports": {"https": [443, 8443], "http": [80], "control": CONTROL_PORT, "proxy": PROXY_PORT},
            "control": self.env["KOLMI_TEST_CONTROL"],
            "ca": self.pki["ca.pem"],
            "work": self.work,
            "logs": self.logs,
            "standins": STANDINS_DIR,
            "standin_log": self.env["KOLMI_STANDIN_LOG"],
            "display": self.display.name,
            "env": self.env,
        }
        with open(self.env["KOLMI_TEST_SANDBOX"], "w") as f:
            json.dump(self.info, f, indent=1)

    def stop(self):
        if getattr(self, "bus", None) is not None:
            self.bus.stop()
        stop_all(self.processes)
