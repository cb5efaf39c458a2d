"""The two command-line sign-in switches through the real binary."""

import os

import shellpages
from harness.wait import wait_until
from signinsupport import REFRESH_TOKEN, SigninCase

IN = "shared sign-in: signed in\n"
OUT = "shared sign-in: signed out\n"
REMOVED = "shared sign-in: signed out (record removed)\n"
NO_RECORD = "shared sign-in: signed out (no record)\n"


class SwitchTest(SigninCase):
    def answer(self, *args, env=None, timeout=20):
        shell = self.start_shell(*args, env=env or self.env)
        status = shell.wait(timeout)
        return status, shell.stdout(), shell.stderr()

    def test_state_reads_the_record_without_a_lock_or_a_request(self):
        self.assertEqual(self.answer("--kolmi-signin-state"), (0, OUT, ""))
        self.store_record()
        holder = self.hold_lock(60000)
        self.assertEqual(self.answer("--kolmi-signin-state"), (0, IN, ""))
        holder.stop()  # its lock file stays behind, which no reader minds
        self.assertEqual(self.peer("store-text", '{"v":2,"user_id":"user-1","refresh_token":"%s"}' % REFRESH_TOKEN),
                         "stored")
        self.assertEqual(self.answer("--kolmi-signin-state"), (0, OUT, ""), "a record that breaks a rule")
        self.assertEqual(self.api_requests(), [])

    def test_sign_out_lines_and_what_it_leaves(self):
        self.store_record()
        self.assertEqual(self.answer("--kolmi-signout"), (0, REMOVED, ""))
        self.assertEqual(self.stored(), "none")
        first = self.marker()
        self.assertGreater(first, 0)
        [logout] = self.api_requests()
        self.assertEqual(logout["path"], "/api/auth/logout")
        self.assertEqual(logout["body"], '{"everywhere":true,"refreshToken":"%s"}' % REFRESH_TOKEN)

        self.assertEqual(self.answer("--kolmi-signout"), (0, NO_RECORD, ""))
        self.assertGreater(self.marker(), first)
        self.assertEqual(len(self.api_requests()), 1, "no record, no request")

        self.assertEqual(self.peer("store-text", '{"v":1,"user_id":"user 1","refresh_token":"%s"}' % REFRESH_TOKEN),
                         "stored")
        self.assertEqual(self.answer("--kolmi-signout"), (0, NO_RECORD, ""), "an invalid record counts as none")
        self.assertEqual(self.stored(), "none")
        self.assertEqual(self.peer("load"), "none")

    def test_switches_anywhere_and_together(self):
        self.store_record()
        web_address = self.origin() + "/app/inbox"
        for args in (("--kolmi-signin-state", "--kolmi-signout"), ("--kolmi-signout", "--kolmi-signin-state"),
                     (web_address, "--kolmi-signout", "--kolmi-signin-state", "--kolmi-signout")):
            with self.subTest(args=args):
                self.assertEqual(self.answer(*args), (0, IN, ""))
        self.assertEqual(self.stored(), "record user-1")
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.answer(web_address, "--kolmi-signout"), (0, REMOVED, ""))
        self.assertEqual(self.windows.list(), [], "no window opened")

    def test_switches_act_when_shared_signin_is_off(self):
        env = dict(self.env, KOLMI_SHARED_SIGNIN="0")
        self.store_record()
        self.assertEqual(self.answer("--kolmi-signin-state", env=env), (0, IN, ""))
        self.assertEqual(self.answer("--kolmi-signout", env=env), (0, REMOVED, ""))

    def test_failed_sign_outs(self):
        self.store_record()
        holder = self.hold_lock(4500)
        self.assertEqual(self.answer("--kolmi-signout"), (2, "", "shared sign-in: sign-out failed (busy)\n"))
        self.assertEqual(self.stored(), "record user-1")
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(holder.wait(10), 0)

        # The marker's name taken by a directory: the record goes, the other apps cannot learn it.
        signin_dir = [d for d in os.listdir(self.env["XDG_RUNTIME_DIR"]) if d.startswith("kolmi-signin-")]
        marker = os.path.join(self.env["XDG_RUNTIME_DIR"], signin_dir[0], "signed-out-at")
        os.mkdir(marker)
        self.assertEqual(self.answer("--kolmi-signout"), (2, "", "shared sign-in: sign-out failed (busy)\n"))
        self.assertEqual(self.stored(), "none")
        os.rmdir(marker)
        self.assertEqual(self.answer("--kolmi-signout"), (0, NO_RECORD, ""), "a retry writes the marker")
        self.assertGreater(self.marker(), 0)

        env = dict(self.env)
        self.private_bus(env, secrets=False)
        self.assertEqual(self.answer("--kolmi-signin-state", env=env), (0, OUT, ""))
        self.assertEqual(self.answer("--kolmi-signout", env=env),
                         (2, "", "shared sign-in: sign-out failed (no-vault)\n"))

    def test_a_sign_out_repairs_two_matching_items(self):
        record = '{"v":1,"user_id":"user-1","refresh_token":"%s"}' % REFRESH_TOKEN
        self.extra_secrets.add(REFRESH_TOKEN)
        for _ in range(2):
            self.assertEqual(self.peer("add-item", record), "added")
        self.assertEqual(self.stored(), "store-failure")
        self.assertEqual(self.answer("--kolmi-signin-state"), (0, OUT, ""))
        self.assertEqual(self.answer("--kolmi-signout"), (0, REMOVED, ""))
        self.assertEqual(self.api_requests(), [], "no single token to send")
        self.assertGreater(self.marker(), 0)
        self.assertEqual(self.stored(), "none")
        self.store_record()
        self.assertEqual(self.answer("--kolmi-signin-state"), (0, IN, ""))

    def test_a_sign_out_over_the_largest_marker_fails(self):
        # No greater marker exists: the other apps could not learn of this sign-out.
        largest = 2 ** 63 - 1
        self.assertEqual(self.peer("write-marker", str(largest)), "written")
        self.store_record()
        self.assertEqual(self.answer("--kolmi-signout"), (2, "", "shared sign-in: sign-out failed (busy)\n"))
        self.assertEqual(self.marker(), largest)
        self.assertEqual(self.stored(), "none", "as with a marker that cannot be written, the record is gone")

    def test_near_misses_are_no_switch_and_no_start_address(self):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())
        self.store_record()
        for argument in ("--kolmi-signout=1", "--KOLMI-SIGNIN-STATE", " --kolmi-signout"):
            with self.subTest(argument=argument):
                self.platform.reset()
                self.platform.serve_page(self.hosts["web"], "/app/inbox", shellpages.globals_page())
                env = dict(self.env, KOLMI_SHARED_SIGNIN="0")
                shell = self.start_shell(argument, env=env)
                report = self.platform.wait_report(lambda r: r["report"].get("kind") == "globals", timeout=30,
                                                   what="the panel page")["report"]
                self.assertTrue(report["panel"].endswith("/app/inbox?standalone=1&sv=1.0.0.13"))
                wait_until(lambda: shell.stderr_lines("[kolmi-signin] "), 10, "the start line")
                self.assertEqual(shell.stderr_lines("[kolmi-signin] "), ["[kolmi-signin] start: off"])
                self.assertEqual(shell.stdout(), "")
                shell.stop()
        self.assertEqual(self.stored(), "record user-1")
