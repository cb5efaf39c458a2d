"""A page that runs page commands on the test's request, and reports each answer.

The page polls `/cmd/<tag>/<n>` on its own host; the test scripts that path with one step
(`{"command", "args"}` or `{"js"}`), and the page reports
`{"kind": "result", "tag", "n", "ok", "value" | "error"}`. The tag is the page's `d` query
parameter ("panel" when it has none), so every window on the page has a queue of its own.
Steps run one at a time. On load the page reports `{"kind": "ready", "tag", "href", "panel",
"hasBoot", "cookie"}`.
"""

import json

import shellpages

DRIVER_JS = r"""
(function () {
  var tag = new URLSearchParams(location.search).get('d') || 'panel';
  var n = 0;
  function send(o) { o.kind = 'result'; o.tag = tag; kolmiReport(o); }
  function run(step) {
    if (step.js !== undefined) return (0, eval)(step.js);
    return window.__WEBSHELL__.invoke(step.command, step.args);
  }
  function next() {
    fetch('/cmd/' + tag + '/' + n, {cache: 'no-store'}).then(function (r) {
      if (r.status !== 200) return setTimeout(next, 40);
      return r.json().then(function (step) {
        var i = n++;
        Promise.resolve().then(function () { return run(step); }).then(function (v) {
          send({n: i, ok: true, value: v === undefined ? null : v});
        }, function (e) {
          send({n: i, ok: false, error: typeof e === 'string' ? e : String(e)});
        }).then(next);
      });
    }, function () { setTimeout(next, 100); });
  }
  kolmiReport({kind: 'ready', tag: tag, href: location.href, panel: window.__QK_PANEL_URL,
               hasBoot: '__QK_BOOT_LANG' in window, cookie: document.cookie});
  next();
})();
"""


def driver_page(title="driver"):
    return shellpages.page(DRIVER_JS, title)


def start_driven_shell(case, env=None):
    """Serves the driver as the panel, starts the shell on it and waits until it is ready: (shell, driver)."""
    case.platform.serve_page(case.hosts["web"], "/app/inbox", driver_page())
    shell = case.start_shell(case.origin() + "/app/inbox?d=main", env=env or case.env)
    driver = PageDriver(case)
    driver.wait_ready()
    return shell, driver


class PageDriver:
    """Runs steps in the window whose page has the tag `tag`."""

    def __init__(self, case, tag="main"):
        self.case = case
        self.tag = tag
        self.n = 0

    def wait_ready(self, timeout=30):
        return self.case.platform.wait_report(
            lambda r: r["report"].get("kind") == "ready" and r["report"].get("tag") == self.tag,
            timeout=timeout, what="the %s page to load" % self.tag)["report"]

    def send(self, step):
        """Hands the page a step without waiting for its answer; gives the step's number."""
        n = self.n
        self.n += 1
        self.case.platform.script("/cmd/%s/%d" % (self.tag, n), {"json": step})
        return n

    def _step(self, step, timeout):
        n = self.send(step)
        return self.case.platform.wait_report(
            lambda r: (r["report"].get("kind") == "result" and r["report"].get("tag") == self.tag
                       and r["report"].get("n") == n),
            timeout=timeout, what="the answer to %s in %s" % (json.dumps(step)[:120], self.tag))["report"]

    def call(self, command, args=None, timeout=20):
        """The page's answer: {"ok": True, "value": v} or {"ok": False, "error": text}."""
        return self._step({"command": command, "args": {} if args is None else args}, timeout)

    def value(self, command, args=None, timeout=20):
        answer = self.call(command, args, timeout)
        self.case.assertTrue(answer["ok"], "%s %r failed: %r" % (command, args, answer.get("error")))
        return answer["value"]

    def error(self, command, args=None, timeout=20):
        answer = self.call(command, args, timeout)
        self.case.assertFalse(answer["ok"], "%s %r answered %r" % (command, args, answer.get("value")))
        return answer["error"]

    def js(self, code, timeout=20):
        """Evaluates `code` in the page (a promise is awaited) and gives its value."""
        answer = self._step({"js": code}, timeout)
        self.case.assertTrue(answer["ok"], "script failed: %r" % answer.get("error"))
        return answer["value"]
