"""Base class of the e2e tests: the sandbox's facts and per-test fixtures."""

import json
import os
import shutil
import unittest

from . import bus, standins, users
from .platform_client import Platform
from .process import Process
from .sandbox import STANDIN_PROGRAMS, STANDINS_DIR, SYSTEM_PATH, make_home
from .wait import wait_until
from .windows import Windows


def _load_sandbox():
    path = os.environ.get("KOLMI_TEST_SANDBOX")
    if not path:
        raise unittest.SkipTest("not inside the e2e sandbox: run tests/e2e/run")
    with open(path) as f:
        return json.load(f)


class E2ETestCase(unittest.TestCase):
    """Each test gets a log folder, a reset platform and its own stand-in log.

    self.env is a clean environment for this test: the run's display and session bus
    (with the unlocked keyring), a fresh HOME with its own XDG folders and TMPDIR.
    """

    _count = 0

    @classmethod
    def setUpClass(cls):
        cls.sandbox = _load_sandbox()
        cls.settings = cls.sandbox["settings"]
        cls.hosts = cls.sandbox["hosts"]
        cls.platform = Platform(cls.sandbox["control"])
        cls.shell_binary = os.path.join(cls.settings["build_dir"], "src", "kolmi-inbox")

    def setUp(self):
        # Short, numbered folders: socket paths under a home must stay below 108 bytes.
        E2ETestCase._count += 1
        self.logdir = os.path.join(self.sandbox["work"], "t", str(E2ETestCase._count))
        os.makedirs(self.logdir)
        with open(os.path.join(self.logdir, "test-id"), "w") as f:
            f.write(self.id() + "\n")
        self.platform.reset()
        self.addCleanup(self._snapshot_platform)
        self.standin_dir = os.path.join(self.logdir, "standins")
        os.makedirs(self.standin_dir)
        self.env = self.fresh_env()
        self.windows = Windows(self.env)

    def _snapshot_platform(self):
        # Kept with the test's logs if it fails.
        for name, items in (("requests", self.platform.requests()), ("reports", self.platform.reports())):
            with open(os.path.join(self.logdir, "platform-%s.jsonl" % name), "w") as f:
                f.writelines(json.dumps(i) + "\n" for i in items)

    def origin(self, role="web", port=None, scheme="https"):
        """The origin of a test host by role: web, second, other, deep, bare, lookalike, suffixed, foreign."""
        default = {"https": 443, "http": 80}[scheme]
        suffix = "" if port in (None, default) else ":%d" % port
        return "%s://%s%s" % (scheme, self.hosts[role], suffix)

    def fresh_env(self, home_name=None):
        """A clean environment with a new home under the test's folder and the run's bus."""
        home = os.path.join(self.logdir, home_name or "home")
        env = dict(self.sandbox["env"])
        env.update(make_home(home))
        env["KOLMI_STANDIN_LOG"] = self.standin_dir
        return env

    def private_bus(self, env, secrets=True, user=None):
        """Puts `env` on a bus of its own: a fresh keyring on env's data folder, or no Secret Service.

        Returns the bus; env's DBUS_SESSION_BUS_ADDRESS is changed in place.
        """
        directory = os.path.join(self.logdir, "bus-%d" % len(os.listdir(self.logdir)))
        session = bus.SessionBus(directory, env, secrets=secrets, log_dir=directory, user=user)
        self.addCleanup(session.stop)
        env["DBUS_SESSION_BUS_ADDRESS"] = session.address
        return session

    def start(self, argv, env=None, name=None, cwd=None):
        """Starts a process in its own group; it is ended (group and all) at the test's end."""
        name = name or os.path.basename(argv[0])
        taken = {f.split(".")[0] for f in os.listdir(self.logdir)}
        unique, n = name, 1
        while unique in taken:
            n += 1
            unique = "%s-%d" % (name, n)
        process = Process(argv, self.env if env is None else env, self.logdir, unique, cwd=cwd)
        self.addCleanup(process.stop)
        return process

    def start_shell(self, *args, env=None):
        """The real shell binary with `args`; stdout and stderr land in the test's folder."""
        if not os.path.exists(self.shell_binary):
            self.skipTest("the shell binary is not built: %s" % self.shell_binary)
        return self.start([self.shell_binary, *args], env=env, name="kolmi-inbox")

    def standin_log(self, program):
        """The starts of a stand-in (spd-say, xdg-open, or a recording installer) in this test."""
        return standins.read_log(self.standin_dir, program)

    def path_without(self, *programs):
        """A PATH like the sandbox's on which the named stand-ins are missing (e.g. "spd-say")."""
        directory = os.path.join(self.logdir, "bin-" + "-".join(programs))
        os.makedirs(directory, exist_ok=True)
        for program in STANDIN_PROGRAMS:
            if program not in programs:
                os.symlink(os.path.join(STANDINS_DIR, program), os.path.join(directory, program))
        path = directory + ":" + SYSTEM_PATH
        for program in programs:
            if shutil.which(program, path=path):
                self.skipTest("a system copy of %s is installed and cannot be hidden" % program)
        return path

    def wait_standin(self, program, count=1, timeout=10):
        """The log of `program` once it has at least `count` starts."""
        return wait_until(lambda: len(self.standin_log(program)) >= count and self.standin_log(program),
                          timeout, "%d start(s) of %s" % (count, program))

    def unprivileged_user(self):
        return users.unprivileged_user()

    def home_for_user(self, env):
        """Hands the home of `env` and the test's stand-in log to the unprivileged user."""
        entry = users.unprivileged_user()
        for top in (env["HOME"], self.standin_dir):
            for root, dirs, files in os.walk(top):
                for item in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.lchown(item, entry.pw_uid, entry.pw_gid)
        return entry
