"""Client of the fake platform's control port (plain HTTP, JSON)."""

import base64
import json
import time
import urllib.request

from .wait import DeadlineExceeded

_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Platform:
    def __init__(self, control):
        self.control = control.rstrip("/")

    def _call(self, method, path, body=None, timeout=70):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with _opener.open(request, timeout=timeout) as reply:
            return reply.read().decode("utf-8")

    def reset(self):
        """Forgets every scripted answer, request, report and minted ticket."""
        self._call("POST", "/reset", {})

    def script(self, path, *answers, host=None):
        """Scripts the answers to `path` (on `host`, or on every host).

        Answers are used one per request in order; the last one stays in force. An answer
        is a dict: status, headers (dict or list of pairs), body | json | body_base64,
        delay (s before the headers), body_delay (s after half the body),
        drop ("before-headers" | "mid-body").
        """
        entry = {"path": path, "answers": list(answers) or [{}]}
        if host:
            entry["host"] = host
        self._call("POST", "/script", entry)

    def serve_page(self, host, path, html, status=200, headers=None):
        self.script(path, {"status": status, "body": html, "headers": headers or {}}, host=host)

    def serve_bytes(self, host, path, data, content_type="application/octet-stream"):
        self.script(path, {"body_base64": base64.b64encode(data).decode("ascii"),
                           "headers": {"Content-Type": content_type}}, host=host)

    def redirect_chain(self, host, paths, final, status=302):
        """paths[0] redirects to paths[1] and so on; the last path answers `final`."""
        entries = [{"host": host, "path": a, "answers": [{"status": status, "headers": {"Location": b}}]}
                 for a, b in zip(paths, paths[1:])]
        entries.append({"host": host, "path": paths[-1], "answers": [final]})
        self._call("POST", "/script", entries)

    def _journal(self, name, since=0, wait=0):
        text = self._call("GET", "/%s?since=%d&wait=%g" % (name, since, wait))
        return [json.loads(line) for line in text.splitlines() if line]

    def requests(self, since=0):
        """Every request so far: method, host, path, query, headers, body, sni, port..."""
        return self._journal("requests", since)

    def reports(self, since=0):
        """What pages posted to /report: host, origin, report (parsed JSON)."""
        return self._journal("reports", since)

    def _wait(self, name, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        since = 0
        while True:
            remaining = deadline - time.monotonic()
            for item in self._journal(name, since, max(0.0, min(remaining, 5.0))):
                since = item["seq"] + 1
                if predicate(item):
                    return item
            if time.monotonic() >= deadline:
                raise DeadlineExceeded("timed out after %.1f s waiting for %s" % (timeout, what))

    def wait_request(self, predicate, timeout=10, what="a request"):
        return self._wait("requests", predicate, timeout, what)

    def wait_report(self, predicate=lambda r: True, timeout=10, what="a page report"):
        return self._wait("reports", predicate, timeout, what)


def header(record, name):
    """The first value of header `name` in a recorded request, or None."""
    for key, value in record["headers"]:
        if key.lower() == name.lower():
            return value
    return None
