"""Self-check of the fake platform: TLS on every host, and its control interface driven by curl."""

import json
import os
import subprocess

from harness.case import E2ETestCase
from harness.platform_client import header
from harness.settings import certified

PROBE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "probes", "tls_probe.c")


def curl(*args, timeout=20):
    """curl with the system trust store; returns (exit status, stdout)."""
    done = subprocess.run(["curl", "-sS", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=timeout)
    return done.returncode, done.stdout


class TlsTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.probe = os.path.join(cls.sandbox["work"], "tls_probe")
        if not os.path.exists(cls.probe):
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libcurl"], check=True,
                                   stdout=subprocess.PIPE, text=True).stdout.split()
            subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", "-o", cls.probe, PROBE_SOURCE, *flags],
                           check=True)

    def libcurl(self, *urls):
        done = subprocess.run([self.probe, *urls], stdout=subprocess.PIPE, text=True, timeout=60)
        return done.returncode, done.stdout.splitlines()

    def test_every_certified_host_answers_on_every_port(self):
        urls = ["%s://%s:%d/pages/hello.html" % (scheme, host, port)
                for host in certified(self.hosts).values()
                for scheme, port in (("https", 443), ("https", 8443), ("http", 80))]
        args = [a for url in urls for a in ("-o", "/dev/null", url)]
        status, out = curl("-w", "%{url_effective} %{http_code}\\n", *args, timeout=60)
        self.assertEqual((status, out.splitlines()), (0, [url + " 200" for url in urls]))
        self.assertEqual(self.libcurl(*urls), (0, ["status 200"] * len(urls)))

    def test_a_host_the_certificate_does_not_name_is_refused(self):
        url = "https://%s/pages/hello.html" % self.hosts["uncertified"]
        self.assertEqual(curl("-o", "/dev/null", url)[0], 60)
        status, (line,) = self.libcurl(url)
        self.assertEqual((status, line.split()[:2]), (1, ["error", "60"]))

    def test_only_the_test_ca_is_trusted(self):
        with open("/etc/ssl/certs/ca-certificates.crt") as bundle, open(self.sandbox["ca"]) as ca:
            self.assertEqual(bundle.read(), ca.read())


class ControlTest(E2ETestCase):
    def control(self, path, body):
        return curl("-X", "POST", "-H", "Content-Type: application/json", "--data-binary", json.dumps(body),
                    self.sandbox["control"] + path)

    def test_answers_are_used_in_order_and_the_last_one_stays(self):
        self.assertEqual(self.control("/script", {"path": "/api/sso/ticket", "answers": [
            {"status": 401, "json": {"error": "no"}},
            {"status": 200, "json": {"ticket": "0123456789abcdef"}, "headers": {"X-Test": "yes"}}]}),
            (0, '{"ok":true}\n'))
        url = self.origin() + "/api/sso/ticket"
        self.assertEqual(curl("-X", "POST", "-w", " %{http_code}", url), (0, '{"error": "no"} 401'))
        for _ in range(2):
            status, out = curl("-X", "POST", "-i", url)
            self.assertIn("X-Test: yes", out)
            self.assertTrue(out.rstrip().endswith('{"ticket": "0123456789abcdef"}'))

    def test_a_bad_script_is_refused(self):
        self.assertIn('"error"', self.control("/script", {"path": "no-slash"})[1])

    def test_a_host_script_applies_on_that_host_only(self):
        self.platform.serve_page(self.hosts["other"], "/only-here", "here")
        self.assertEqual(curl(self.origin("other") + "/only-here"), (0, "here"))
        self.assertEqual(curl("-o", "/dev/null", "-w", "%{http_code}", self.origin() + "/only-here"), (0, "404"))

    def test_requests_are_recorded_in_full(self):
        curl("-X", "PUT", "-H", "Authorization: Bearer tok", "--data-binary", '{"a":1}',
             self.origin("second", 8443) + "/some/path?x=1&y=%2F")
        status, out = curl(self.sandbox["control"] + "/requests?since=0")
        (record,) = [json.loads(line) for line in out.splitlines()]
        self.assertEqual({k: record[k] for k in ("method", "host", "port", "sni", "path", "query", "body")}, {
            "method": "PUT", "host": self.hosts["second"], "port": 8443, "sni": self.hosts["second"],
            "path": "/some/path", "query": "x=1&y=%2F", "body": '{"a":1}'})
        self.assertEqual(header(record, "authorization"), "Bearer tok")

    def test_faults_as_the_client_sees_them(self):
        cases = [
            ("headers late", {"delay": 2, "body": "late"}, ["--max-time", "0.5"], 28, ""),
            ("dropped before headers", {"drop": "before-headers"}, [], 52, ""),
            ("dropped mid-body", {"drop": "mid-body", "body": "0123456789"}, [], 18, "01234"),
            ("body late but whole", {"body_delay": 0.2, "body": "0123456789"}, [], 0, "0123456789"),
        ]
        for name, answer, args, code, body in cases:
            with self.subTest(name):
                self.platform.script("/fault", answer)
                self.assertEqual(curl(*args, self.origin() + "/fault"), (code, body))

    def test_a_redirect_chain_is_followed_to_its_end(self):
        self.platform.redirect_chain(self.hosts["web"], ["/r1", "/r2", "/r3"], {"json": {"end": True}})
        self.assertEqual(curl("-L", self.origin() + "/r1"), (0, '{"end": true}'))
        self.assertEqual([r["path"] for r in self.platform.requests()], ["/r1", "/r2", "/r3"])

    def test_session_handoff_keeps_next_on_the_origin(self):
        for given, location in (("%2Fapp%2Fx%3Fa%3D1", "/app/x?a=1"),
                                ("https%3A%2F%2F" + self.hosts["foreign"] + "%2Fx", "/"),
                                ("%2F%2F" + self.hosts["foreign"], "/")):
            with self.subTest(next=given):
                status, out = curl("-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                                   self.origin() + "/api/sso/session?ticket=t&next=" + given)
                self.assertEqual(out, "302 " + self.origin() + location)

    def test_builtin_signin_api_works_like_the_platform(self):
        def post(path, body, *extra):
            status, out = curl("-X", "POST", "-H", "Content-Type: application/json", *extra,
                               "--data-binary", json.dumps(body), "-w", "\n%{http_code}", self.origin() + path)
            text, _, code = out.rpartition("\n")
            return int(code), json.loads(text)

        self.assertEqual(post("/api/sso/ticket", {"panel": "rilo-desktop"})[0], 401)
        code, minted = post("/api/sso/ticket", {"panel": "rilo-desktop"}, "-H", "Authorization: Bearer at")
        self.assertEqual(code, 200)
        self.assertGreaterEqual(len(minted["ticket"]), 16)
        code, session = post("/api/sso/client-session", {"ticket": minted["ticket"]})
        self.assertEqual((code, session["user"]["id"] != ""), (200, True))
        self.assertEqual(post("/api/sso/client-session", {"ticket": minted["ticket"]})[0], 401)
        code, refreshed = post("/api/auth/refresh", {"refreshToken": session["refreshToken"]})
        self.assertEqual((code, sorted(refreshed)), (200, ["refreshToken", "token"]))
        self.assertEqual(post("/api/auth/refresh", {"refreshToken": session["refreshToken"]})[0], 401)
        self.assertEqual(post("/api/auth/logout", {"everywhere": True, "refreshToken": "x"})[0], 200)

    def test_a_report_wakes_a_waiting_reader(self):
        self.start(["curl", "-sS", "-X", "POST", "--data-binary", '{"kind":"hi"}', self.origin("deep") + "/report"])
        report = self.platform.wait_report(lambda r: r["report"] == {"kind": "hi"}, timeout=10)
        self.assertEqual(report["host"], self.hosts["deep"])
