"""The page's sign-in commands through the real binary: their answers, log lines, the
requests the platform saw and the record left in the secret store."""

import json
import os
import time

import commandpages
from harness.platform_client import header
from harness.wait import wait_until
from signinsupport import ELSEWHERE, PREFIX, QUIET, REFRESH_TOKEN, SigninCase

PANEL_QUERY = "standalone=1&sv=1.0.0.13"
CLEARS = PREFIX + "forget: this app clears its cookies now"
SESSION = {"user": {"id": "user-2"}, "token": "at-session-access-0123456789",
           "refreshToken": "rt-session-refresh-0123456789"}


def compact(value):
    return json.dumps(value, separators=(",", ":"))


class OnceDriver(commandpages.PageDriver):
    """Hands out each step once and reads only answers of its own document, so a page that
    the shell reloads does not run an earlier step again."""

    def __init__(self, case, tag="main"):
        super().__init__(case, tag)
        self.since = len(case.platform.reports())

    def wait_ready(self, timeout=30):
        return self.case.platform.wait_report(
            lambda r: r["seq"] >= self.since and r["report"].get("kind") == "ready" and r["report"].get("tag") == self.tag,
            timeout=timeout, what="the %s page to load" % self.tag)["report"]

    def send(self, step):
        n = self.n
        self.n += 1
        self.case.platform.script("/cmd/%s/%d" % (self.tag, n), {"json": step}, {"status": 404})
        return n

    def _step(self, step, timeout):
        n = self.send(step)
        return self.case.platform.wait_report(
            lambda r: (r["seq"] >= self.since and r["report"].get("kind") == "result"
                       and r["report"].get("tag") == self.tag and r["report"].get("n") == n),
            timeout=timeout, what="the answer to %s in %s" % (json.dumps(step)[:120], self.tag))["report"]


class CommandCase(SigninCase):
    def setUp(self):
        super().setUp()
        self.extra_secrets |= {SESSION["token"], SESSION["refreshToken"], "tok-0123456789abcdef"}
        self.serve_pages()

    def serve_pages(self):
        for role in ("web", "other"):
            self.platform.serve_page(self.hosts[role], "/app/inbox", commandpages.driver_page())

    def start_main(self, env=None):
        self.shell = self.start_shell(self.origin() + "/app/inbox?d=main", env=env or self.env)
        self.main = OnceDriver(self)
        self.main.wait_ready(timeout=40)
        wait_until(lambda: self.shell.stderr_lines(PREFIX), 10, "the start line")
        return self.main

    def lines(self):
        """The shell's sign-in lines after its start line."""
        return self.shell.stderr_lines(PREFIX)[1:]

    def answer(self, page, command, args=None, timeout=20):
        reply = page.call(command, args, timeout)
        return reply["value"] if reply["ok"] else ("error", reply["error"])

    def lock_file(self):
        runtime = self.env["XDG_RUNTIME_DIR"]
        names = [d for d in os.listdir(runtime) if d.startswith("kolmi-signin-")]
        return os.path.join(runtime, names[0], "device.lock") if names else None

    def signin_dir(self):
        return os.path.dirname(self.lock_file())


class MintAndShareTest(CommandCase):
    def setUp(self):
        super().setUp()
        self.start_main()

    def run_table(self, command, argument, cases):
        for name, value, scripts, expected, line, paths, record in cases:
            with self.subTest(name):
                self.platform.reset()
                self.serve_pages()
                for path, answers in scripts:
                    self.platform.script(path, *answers)
                self.store_record(user="user-0")
                before = len(self.lines())
                self.assertEqual(self.answer(self.main, command, {argument: value}), expected)
                self.assertEqual(self.lines()[before:], [PREFIX + line] if line else [])
                self.assertEqual([r["path"] for r in self.api_requests()], paths)
                self.assertEqual(self.stored(), record)

    def test_mint(self):
        token = "tok-0123456789abcdef"
        both = ["/api/sso/ticket", "/api/sso/client-session"]
        ticket = ["/api/sso/ticket"]
        kept = "record user-0"
        short = dict(SESSION, refreshToken="rt-0123456789a")
        self.run_table("kolmi_signin_mint", "access", [
            ("minted", token, [], True, "mint: shared record written", both, "record user-1"),
            ("blank", " \t\u3000", [], ("error", "bad-token"), "mint: bad-token", [], kept),
            ("a line feed in the token", token + "\n", [], ("error", "unavailable"), "mint: unavailable", [], kept),
            ("ticket refused", token, [("/api/sso/ticket", [{"status": 401}])], ("error", "refused"),
             "mint: refused", ticket, kept),
            ("ticket unavailable", token, [("/api/sso/ticket", [{"status": 503, "json": {}}])],
             ("error", "unavailable"), "mint: unavailable", ticket, kept),
            ("ticket not json", token, [("/api/sso/ticket", [{"body": "<html>"}])], ("error", "bad-reply"),
             "mint: bad-reply", ticket, kept),
            ("session refused", token, [("/api/sso/client-session", [{"status": 403}])], ("error", "refused"),
             "mint: refused", both, kept),
            ("refresh token too short", token, [("/api/sso/client-session", [{"json": short}])],
             ("error", "no-vault"), "mint: no-vault", both, kept),
        ])
        self.assertFalse(os.path.exists(self.lock_file()), "every path releases the lock")

        self.platform.reset()
        self.serve_pages()
        self.answer(self.main, "kolmi_signin_mint", {"access": " " + token})
        sent = [r for r in self.api_requests() if r["path"] == "/api/sso/ticket"][0]
        self.assertEqual(header(sent, "Authorization"), "Bearer  " + token, "sent as the page gave it")
        self.assertEqual(sent["body"], compact({"panel": "rilo-desktop"}))
        exchange = [r for r in self.api_requests() if r["path"] == "/api/sso/client-session"][0]
        self.assertEqual(json.loads(exchange["body"]).keys(), {"ticket"})

        before = len(self.lines())
        self.assertEqual(self.answer(self.main, "kolmi_signin_mint"),
                         ("error", 'kolmi_signin_mint: argument "access" is required'))
        self.assertEqual(self.lines()[before:], [])

    def test_two_mints_at_once_take_turns(self):
        self.main.js("window.both = Promise.all([0, 1].map(function () {"
                     " return __WEBSHELL__.invoke('kolmi_signin_mint', {access: 'tok-0123456789abcdef'}); }));"
                     " 'sent'")
        self.assertEqual(self.main.js("window.both"), [True, True])
        self.assertEqual(self.lines(), [PREFIX + "mint: shared record written"] * 2)
        self.assertEqual(self.stored(), "record user-1")

    def test_share(self):
        session = ("/api/sso/client-session", [{"json": SESSION}])
        exchange = ["/api/sso/client-session"]
        self.run_table("kolmi_signin_share", "ticket", [
            ("adopted", "ticket-0123456789abcdef", [session], True, "adopt: shared record written", exchange,
             "record user-2"),
            ("blank", "  ", [session], ("error", "bad-ticket"), "adopt: bad-ticket", [], "record user-0"),
            ("unknown ticket", "ticket-0123456789abcdef", [], ("error", "refused"), "adopt: refused", exchange,
             "record user-0"),
            ("no user id", "ticket-0123456789abcdef", [("/api/sso/client-session", [{"json": dict(SESSION, user={})}])],
             ("error", "bad-reply"), "adopt: bad-reply", exchange, "record user-0"),
        ])
        sent = self.api_requests()[0]
        self.assertEqual(sent["body"], compact({"ticket": "ticket-0123456789abcdef"}))
        self.assertEqual(self.answer(self.main, "kolmi_signin_share", {"ticket": 7}),
                         ("error", 'kolmi_signin_share: argument "ticket" must be a string, not a number'))

    def test_state(self):
        self.assertEqual(self.answer(self.main, "kolmi_signin_state"), {"signed_in": False})
        self.store_record()
        self.assertEqual(self.answer(self.main, "kolmi_signin_state"), {"signed_in": True})
        self.peer("store-text", compact({"v": 1, "user_id": "user-1", "refresh_token": "short"}))
        self.assertEqual(self.answer(self.main, "kolmi_signin_state"), {"signed_in": False})
        self.assertEqual(self.lines(), [])
        self.assertEqual(self.api_requests(), [])

    def test_a_lock_held_elsewhere_is_busy(self):
        holder = self.hold_lock(4500)
        self.assertEqual(self.answer(self.main, "kolmi_signin_mint", {"access": "tok-0123456789abcdef"}),
                         ("error", "busy"))
        self.assertEqual(self.lines(), [PREFIX + "mint: busy"])
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(holder.wait(10), 0)


class ForgetTest(CommandCase):
    def setUp(self):
        super().setUp()
        self.start_main()
        self.store_record()

    def panel_loads(self, since):
        return [r for r in self.platform.requests(since) if r["path"] == "/app/inbox"]

    def test_forget_signs_out_and_this_apps_watcher_then_acts(self):
        self.assertEqual(self.answer(self.main, "kolmi_signin_forget"), True)
        answered = len(self.platform.reports())
        [logout] = self.api_requests()
        self.assertEqual((logout["path"], logout["body"]),
                         ("/api/auth/logout", compact({"everywhere": True, "refreshToken": REFRESH_TOKEN})))
        self.assertEqual(self.stored(), "none")
        self.wait_reaction(self.lines, 1, self.marker() / 1000)
        reload = wait_until(lambda: self.panel_loads(logout["seq"]), 30, "the watcher to reload the start address")[0]
        self.assertEqual(reload["query"], "d=main")
        self.assertEqual(self.lines(), [PREFIX + "forget: record removed", ELSEWHERE])

        main = OnceDriver(self)
        main.since = answered
        main.wait_ready()
        self.assertEqual(self.answer(main, "kolmi_signin_forget"), False)
        self.assertEqual(self.lines()[2], PREFIX + "forget: no record")
        self.assertEqual(len(self.api_requests()), 1, "no record, no request")

    def test_forget_here_resets_this_window_once(self):
        before = len(self.platform.requests())
        self.assertEqual(self.answer(self.main, "kolmi_signin_forget_here"), True)
        reload = wait_until(lambda: self.panel_loads(before), 30, "the panel address to load")[0]
        self.assertEqual(reload["query"], PANEL_QUERY, "the built-in panel address, not the start address")
        self.assertIsNone(header(reload, "Cookie"))
        self.assertEqual(self.lines(), [PREFIX + "forget: record removed", CLEARS])
        settled = len(self.platform.requests())
        time.sleep(QUIET)
        self.assertEqual(self.panel_loads(settled), [], "the watcher does not act on this marker again")
        self.assertNotIn(ELSEWHERE, self.lines())

    def test_forget_here_that_misses_its_marker_still_resets_the_window(self):
        os.mkdir(os.path.join(self.signin_dir(), "signed-out-at"))
        before = len(self.platform.requests())
        self.assertEqual(self.answer(self.main, "kolmi_signin_forget_here"), ("error", "busy"))
        self.assertEqual(self.lines(), [PREFIX + "forget: busy", CLEARS])
        self.assertEqual(self.stored(), "none")
        reload = wait_until(lambda: self.panel_loads(before), 30, "the panel address to load")[0]
        self.assertEqual(reload["query"], PANEL_QUERY)

    def test_forget_here_with_the_lock_held_elsewhere_changes_nothing(self):
        holder = self.hold_lock(4500)
        before = len(self.platform.requests())
        self.assertEqual(self.answer(self.main, "kolmi_signin_forget_here"), ("error", "busy"))
        self.assertEqual(self.lines(), [PREFIX + "forget: busy"])
        self.assertEqual(self.stored(), "record user-1")
        self.assertEqual(self.panel_loads(before), [])
        self.assertEqual(holder.wait(10), 0)


class OwnPageTest(CommandCase):
    def test_only_the_main_window_on_the_panel_host_passes(self):
        self.start_main()
        self.store_record()
        self.assertIsNone(self.answer(self.main, "kolmi_open_window",
                                      {"url": self.origin() + "/app/inbox?d=private", "label": "private-x"}))
        private = OnceDriver(self, "private")
        private.wait_ready()
        self.main.send({"js": "location.href = %r" % (self.origin("other") + "/app/inbox?d=away")})
        away = OnceDriver(self, "away")
        away.wait_ready()
        for page in (private, away):
            for command, args in (("kolmi_signin_state", {}), ("kolmi_signin_mint", {"access": "tok"}),
                                  ("kolmi_signin_share", {"ticket": "ticket"}), ("kolmi_signin_forget_here", {})):
                with self.subTest(page=page.tag, command=command):
                    self.assertEqual(self.answer(page, command, args), ("error", "no"))
        self.assertEqual(self.lines(), [])
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.stored(), "record user-1")
        self.assertEqual(self.answer(private, "kolmi_signin_forget"), True, "forget needs no own page")
        self.assertEqual(self.stored(), "none")


class SwitchedOffTest(CommandCase):
    def test_commands_with_shared_signin_off(self):
        self.store_record()
        main = self.start_main(env=dict(self.env, KOLMI_SHARED_SIGNIN="0"))
        self.assertEqual(self.answer(main, "kolmi_signin_state"), {"signed_in": False})
        self.assertEqual(self.answer(main, "kolmi_signin_mint", {"access": "tok-0123456789abcdef"}), False)
        self.assertEqual(self.answer(main, "kolmi_signin_share", {"ticket": "ticket-0123456789"}), False)
        self.assertEqual(self.answer(main, "kolmi_signin_forget"), False)
        self.assertEqual(self.lines(), [])
        self.assertEqual(self.answer(main, "kolmi_signin_forget_here"), False)
        self.assertEqual(self.lines(), [CLEARS])
        reload = wait_until(lambda: [r for r in self.platform.requests() if r["path"] == "/app/inbox"
                                     and r["query"] == PANEL_QUERY], 30, "the panel address to load")[0]
        self.assertIsNone(header(reload, "Cookie"))
        self.assertEqual(self.api_requests(), [])
        self.assertEqual(self.stored(), "record user-1")


class NoSecretServiceTest(CommandCase):
    def test_commands_without_a_secret_service(self):
        env = dict(self.env)
        self.private_bus(env, secrets=False)
        main = self.start_main(env=env)
        self.assertEqual(self.answer(main, "kolmi_signin_state"), {"signed_in": False})
        self.assertEqual(self.answer(main, "kolmi_signin_mint", {"access": "tok-0123456789abcdef"}),
                         ("error", "no-vault"))
        self.assertEqual([r["path"] for r in self.api_requests()], ["/api/sso/ticket", "/api/sso/client-session"])
        self.assertEqual(self.answer(main, "kolmi_signin_forget"), ("error", "no-vault"))
        self.assertEqual(self.lines(), [PREFIX + "mint: no-vault", PREFIX + "forget: no-vault"])
        self.assertFalse(os.path.exists(os.path.join(self.signin_dir(), "signed-out-at")))


class LivenessTest(CommandCase):
    def test_mints_waiting_on_the_lock_starve_nothing(self):
        main = self.start_main()
        holder = self.hold_lock(8000)
        main.js("window.done = 0; window.mints = []; for (var i = 0; i < 20; i++) mints.push("
                "__WEBSHELL__.invoke('kolmi_signin_mint', {access: 'tok-0123456789abcdef'}).then("
                "function (v) { done++; return v; }, function (e) { done++; return e; })); 'sent'")
        self.assertIsNone(self.answer(main, "kolmi_window_ctl", {"op": "front"}))
        self.assertIn(self.answer(main, "tts_available"), (True, False))
        self.assertEqual(main.js("window.done"), 0, "the other commands answered while every mint still waited")
        self.assertEqual(main.js("Promise.all(window.mints)", timeout=40), ["busy"] * 20)
        self.assertEqual(holder.wait(15), 0)
