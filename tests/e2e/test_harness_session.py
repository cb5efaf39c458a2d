"""Self-check of the desktop session: the Secret Service, the stand-ins, the unprivileged user."""

import os
import subprocess

from harness import standins, users
from harness.case import E2ETestCase
from harness.standins import recording_installer


class SecretServiceTest(E2ETestCase):
    def secret_tool(self, env, *args, secret=None):
        done = subprocess.run(["secret-tool", *args], env=env, input=secret, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=20)
        return done.returncode, done.stdout, done.stderr

    def test_an_item_is_stored_and_found_on_the_run_bus(self):
        attrs = ["service", self.settings["signin_service"], "username", self.id()]
        self.assertEqual(self.secret_tool(self.env, "store", "--label=e2e", *attrs, secret="s3cret")[0], 0)
        self.assertEqual(self.secret_tool(self.env, "lookup", *attrs)[:2], (0, "s3cret"))

    def test_a_private_keyring_starts_empty_and_keeps_to_itself(self):
        attrs = ["service", self.settings["signin_service"], "username", "private"]
        mine = self.fresh_env("mine")
        self.private_bus(mine)
        self.assertEqual(self.secret_tool(mine, "store", "--label=e2e", *attrs, secret="only-mine")[0], 0)
        theirs = self.fresh_env("theirs")
        self.private_bus(theirs)
        self.assertEqual(self.secret_tool(theirs, "lookup", *attrs)[:2], (1, ""))
        self.assertEqual(self.secret_tool(mine, "lookup", *attrs)[:2], (0, "only-mine"))
        self.assertEqual(self.secret_tool(self.env, "lookup", *attrs)[:2], (1, ""))

    def test_a_bus_without_secret_service_says_so(self):
        env = self.fresh_env("none")
        self.private_bus(env, secrets=False)
        status, _, err = self.secret_tool(env, "lookup", "service", "x")
        self.assertNotEqual(status, 0)
        self.assertIn("org.freedesktop.secrets was not provided by any .service files", err)


class StandinTest(E2ETestCase):
    def test_stand_ins_record_their_arguments_and_exit_as_told(self):
        env = dict(self.env, KOLMI_STANDIN_EXIT_XDG_OPEN="3")
        speech = self.start(["spd-say", "-r", "50", "--", "-a word"], name="speech")
        opener = self.start(["xdg-open", "/tmp/x.deb"], env=env, name="opener")
        self.assertEqual((speech.wait(10), opener.wait(10)), (0, 3))
        (spoken,) = self.standin_log("spd-say")
        self.assertEqual(spoken["argv"][1:], ["-r", "50", "--", "-a word"])
        self.assertEqual(spoken["pid"], speech.pid)
        self.assertEqual(self.standin_log("xdg-open")[0]["argv"][1:], ["/tmp/x.deb"])

    def test_marked_stand_ins_write_to_both_streams(self):
        env = dict(self.env, **{standins.MARK_VARIABLE: "1"})
        opener = self.start(["xdg-open", "x"], env=env, name="opener")
        self.assertEqual(opener.wait(10), 0)
        self.assertEqual((opener.stdout(), opener.stderr()),
                         (standins.marker_line("xdg-open", opener.pid, "stdout"),
                          standins.marker_line("xdg-open", opener.pid, "stderr")))
        unmarked = self.start(["spd-say", "x"], name="unmarked")
        self.assertEqual((unmarked.wait(10), unmarked.stdout(), unmarked.stderr()), (0, "", ""))

    def test_no_real_speech_client_or_opener_can_run(self):
        for program in ("spd-say", "xdg-open"):
            found = subprocess.run(["which", "-a", program], env=self.env, stdout=subprocess.PIPE, text=True)
            for path in found.stdout.split():
                with open(path) as f:
                    self.assertIn("recorder.record", f.read(), path)

    def test_a_path_without_a_stand_in_hides_it_only(self):
        env = dict(self.env, PATH=self.path_without("spd-say"))
        which = [subprocess.run(["which", p], env=env, stdout=subprocess.DEVNULL).returncode
                 for p in ("spd-say", "xdg-open")]
        self.assertEqual(which, [1, 0])

    def test_a_recording_installer_logs_its_start(self):
        path = os.path.join(self.env["TMPDIR"], "Kolmi.AppImage")
        with open(path, "wb") as f:
            f.write(recording_installer())
        os.chmod(path, 0o755)
        self.assertEqual(self.start([path, "/S"], name="installer").wait(10), 0)
        self.assertEqual(self.standin_log("installer")[0]["argv"], [path, "/S"])


class UnprivilegedUserTest(E2ETestCase):
    def test_commands_run_as_the_user_in_the_given_home(self):
        entry = self.home_for_user(self.env)
        secret = os.path.join(self.logdir, "root-only")
        with open(secret, "w") as f:
            f.write("x")
        os.chmod(secret, 0o600)
        script = 'id -u; echo "$HOME"; touch "$HOME/mine"; spd-say hi; cat %s' % secret
        process = self.start(users.as_user(["sh", "-c", script]), name="as-user")
        self.assertEqual(process.wait(10), 1)
        self.assertEqual(process.stdout().split(), [str(entry.pw_uid), self.env["HOME"]])
        self.assertIn("Permission denied", process.stderr())
        self.assertEqual(os.stat(os.path.join(self.env["HOME"], "mine")).st_uid, entry.pw_uid)
        self.assertEqual(len(self.wait_standin("spd-say")), 1)

    def test_the_user_gets_a_keyring_of_its_own(self):
        self.home_for_user(self.env)
        self.private_bus(self.env, user=users.USER)

        def secret_tool(*args, secret=None):
            done = subprocess.run(users.as_user(["secret-tool", *args]), env=self.env, input=secret,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)
            return done.returncode, done.stdout, done.stderr

        self.assertEqual(secret_tool("store", "--label=e2e", "k", "v", secret="theirs")[0], 0)
        self.assertEqual(secret_tool("lookup", "k", "v")[:2], (0, "theirs"))
        keyrings = os.path.join(self.env["XDG_DATA_HOME"], "keyrings")
        self.assertEqual(os.stat(keyrings).st_uid, users.unprivileged_user().pw_uid)
