#!/usr/bin/python3
"""The fake platform: HTTPS on 443 and 8443, plain HTTP on 80, control on its own port,
and a tunnelling proxy (CONNECT only) on its own port.

Every request on the platform ports is recorded before it is answered. An answer
scripted for (host, path) wins; otherwise the built-in behaviour below answers:
the page reports, the session hand-off, a small working sign-in API and the files
of tests/e2e/pages. The control port speaks plain JSON so that any language can
drive it with an HTTP client.
"""

import argparse
import base64
import json
import os
import secrets
import selectors
import socket
import socketserver
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_PANEL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Inbox</title></head>
<body><p>Inbox</p>
<script>
fetch('/report', {method: 'POST', body: JSON.stringify({
  kind: 'loaded', href: location.href, cookie: document.cookie,
  desktop: typeof window.__KOLMI_DESKTOP__ !== 'undefined'})});
</script></body></html>
"""


class Journal:
    """Append-only list of JSON records with long-poll reads."""

    def __init__(self):
        self._items = []
        self._cond = threading.Condition()

    def add(self, item):
        with self._cond:
            item["seq"] = len(self._items)
            self._items.append(item)
            self._cond.notify_all()

    def clear(self):
        with self._cond:
            self._items = []
            self._cond.notify_all()

    def read(self, since, wait):
        deadline = time.monotonic() + wait
        with self._cond:
            while True:
                fresh = [i for i in self._items if i["seq"] >= since]
                remaining = deadline - time.monotonic()
                if fresh or remaining <= 0:
                    return fresh
                self._cond.wait(remaining)


class State:
    def __init__(self, pages_dir):
        self.lock = threading.Lock()
        self.pages_dir = pages_dir
        self.requests = Journal()
        self.reports = Journal()
        self.scripts = {}  # (host or "", path) -> list of answers; the last one stays
        self.tickets = {}  # ticket -> user id
        self.refresh_tokens = {}  # refresh token -> user id

    def reset(self):
        with self.lock:
            self.scripts.clear()
            self.tickets.clear()
            self.refresh_tokens.clear()
        self.requests.clear()
        self.reports.clear()

    def add_script(self, entry):
        path = entry.get("path")
        if not isinstance(path, str) or not path.startswith("/"):
            raise ValueError("script needs a path beginning with /")
        answers = entry.get("answers")
        if answers is None:
            answers = [entry.get("answer", {})]
        if not isinstance(answers, list) or not answers or not all(isinstance(a, dict) for a in answers):
            raise ValueError("answers must be a non-empty list of objects")
        with self.lock:
            self.scripts[(entry.get("host", "").lower(), path)] = list(answers)

    def next_answer(self, host, path):
        with self.lock:
            for key in ((host, path), ("", path)):
                queue = self.scripts.get(key)
                if queue:
                    return queue.pop(0) if len(queue) > 1 else queue[0]
        return None


def header_list(headers):
    return [[k, v] for k, v in headers.items()]


def body_record(data):
    try:
        return {"body": data.decode("utf-8")}
    except UnicodeDecodeError:
        return {"body_base64": base64.b64encode(data).decode("ascii")}


class PlatformHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakePlatform/1"

    def log_message(self, fmt, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        state = self.server.state
        body = self.read_body()
        split = urllib.parse.urlsplit(self.path)
        host_header = self.headers.get("Host", "")
        host = host_header.rsplit(":", 1)[0].lower() if host_header.count(":") == 1 else host_header.lower()
        record = {
            "time": time.time(),
            "scheme": self.server.scheme,
            "port": self.server.server_address[1],
            "sni": getattr(self.connection, "kolmi_sni", None),
            "method": self.command,
            "host": host,
            "path": split.path,
            "query": split.query,
            "target": self.path,
            "headers": header_list(self.headers),
        }
        record.update(body_record(body))
        state.requests.add(record)

        answer = state.next_answer(host, split.path)
        if answer is not None:
            return self.send_scripted(answer)
        if split.path == "/report":
            return self.report(host, body)
        if split.path == "/api/sso/session":
            return self.session_handoff(split.query)
        if split.path.startswith("/api/"):
            return self.signin_api(split.path, body)
        if split.path == "/app/inbox" and host == self.server.web_host:
            return self.send_simple(200, DEFAULT_PANEL_PAGE.encode(), "text/html; charset=utf-8")
        if split.path.startswith("/pages/"):
            return self.page_file(split.path[len("/pages/"):])
        return self.send_simple(404, b"not found\n", "text/plain")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any

    def do_OPTIONS(self):
        if urllib.parse.urlsplit(self.path).path == "/report":
            self.read_body()
            self.send_response(204)
            self.cors_headers()
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.handle_any()

    def cors_headers(self):
        self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin") or "*")
        self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "content-type")

    def send_simple(self, status, data, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def send_json(self, status, value):
        self.send_simple(status, json.dumps(value).encode(), "application/json")

    def send_scripted(self, answer):
        time.sleep(float(answer.get("delay", 0)))
        if answer.get("drop") == "before-headers":
            self.close_now()
            return
        if "json" in answer:
            data = json.dumps(answer["json"]).encode()
            default_type = "application/json"
        elif "body_base64" in answer:
            data = base64.b64decode(answer["body_base64"])
            default_type = "application/octet-stream"
        else:
            data = answer.get("body", "").encode()
            default_type = "text/html; charset=utf-8"
        headers = answer.get("headers", {})
        headers = list(headers.items()) if isinstance(headers, dict) else [tuple(h) for h in headers]
        names = {name.lower() for name, _ in headers}
        self.send_response(int(answer.get("status", 200)))
        if "content-type" not in names:
            self.send_header("Content-Type", default_type)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(data)))
        if "cache-control" not in names:
            self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command == "HEAD":
            return
        half = len(data) // 2
        if answer.get("drop") == "mid-body" or "body_delay" in answer:
            self.wfile.write(data[:half])
            self.wfile.flush()
            time.sleep(float(answer.get("body_delay", 0)))
            if answer.get("drop") == "mid-body":
                self.close_now()
                return
            data = data[half:]
        self.wfile.write(data)

    def close_now(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def report(self, host, body):
        try:
            value = json.loads(body.decode("utf-8")) if body else None
        except (UnicodeDecodeError, ValueError):
            value = body.decode("utf-8", "replace")
        self.server.state.reports.add({
            "time": time.time(), "host": host, "origin": self.headers.get("Origin"),
            "report": value})
        self.send_response(204)
        self.cors_headers()
        self.send_header("Content-Length", "0")
        self.end_headers()

    def session_handoff(self, query):
        params = urllib.parse.parse_qs(query)
        ticket = params.get("ticket", [""])[0]
        target = params.get("next", ["/"])[0]
        # Only a path on this origin, as the real platform does.
        if not target.startswith("/") or target.startswith("//"):
            target = "/"
        cookie = "kolmi_session=%s; Path=/; Secure; SameSite=Lax" % urllib.parse.quote(ticket or "anonymous")
        self.send_simple(302, b"", "text/plain", [("Location", target), ("Set-Cookie", cookie)])

    def signin_api(self, path, body):
        """A small working sign-in API; tests script other answers per path."""
        state = self.server.state
        try:
            request = json.loads(body.decode("utf-8")) if body else {}
        except (UnicodeDecodeError, ValueError):
            return self.send_json(400, {"error": "bad json"})
        if not isinstance(request, dict):
            return self.send_json(400, {"error": "bad json"})
        if path == "/api/sso/ticket":
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("Bearer ") or len(auth) <= len("Bearer "):
                return self.send_json(401, {"error": "no token"})
            ticket = secrets.token_urlsafe(24)
            with state.lock:
                state.tickets[ticket] = "user-1"
            return self.send_json(200, {"ticket": ticket})
        if path == "/api/sso/client-session":
            with state.lock:
                user = state.tickets.pop(request.get("ticket"), None)
            if user is None:
                return self.send_json(401, {"error": "unknown ticket"})
            return self.send_json(200, self.new_session(user))
        if path == "/api/auth/refresh":
            with state.lock:
                user = state.refresh_tokens.pop(request.get("refreshToken"), None)
            if user is None:
                return self.send_json(401, {"error": "unknown refresh token"})
            session = self.new_session(user)
            del session["user"]
            return self.send_json(200, session)
        if path == "/api/auth/logout":
            return self.send_json(200, {"ok": True})
        return self.send_json(404, {"error": "not found"})

    def new_session(self, user):
        refresh = "rt-" + secrets.token_urlsafe(18)
        with self.server.state.lock:
            self.server.state.refresh_tokens[refresh] = user
        return {"user": {"id": user}, "token": "at-" + secrets.token_urlsafe(18), "refreshToken": refresh}

    def page_file(self, name):
        root = os.path.realpath(self.server.state.pages_dir)
        path = os.path.realpath(os.path.join(root, name))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return self.send_simple(404, b"not found\n", "text/plain")
        kinds = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8"}
        kind = kinds.get(os.path.splitext(path)[1], "application/octet-stream")
        with open(path, "rb") as f:
            self.send_simple(200, f.read(), kind)


class ControlHandler(BaseHTTPRequestHandler):
    """POST /reset, POST /script, GET /requests, GET /reports (JSON lines)."""

    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, data, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = urllib.parse.urlsplit(self.path).path
        if path == "/reset":
            state.reset()
            return self.reply(200, b'{"ok":true}\n')
        if path == "/script":
            try:
                entry = json.loads(body.decode("utf-8"))
                for one in entry if isinstance(entry, list) else [entry]:
                    state.add_script(one)
            except (UnicodeDecodeError, ValueError, AttributeError) as e:
                return self.reply(400, json.dumps({"error": str(e)}).encode() + b"\n")
            return self.reply(200, b'{"ok":true}\n')
        self.reply(404, b'{"error":"unknown control path"}\n')

    def do_GET(self):
        split = urllib.parse.urlsplit(self.path)
        params = urllib.parse.parse_qs(split.query)
        journal = {"/requests": self.server.state.requests, "/reports": self.server.state.reports}.get(split.path)
        if journal is None:
            return self.reply(404, b'{"error":"unknown control path"}\n')
        since = int(params.get("since", ["0"])[0])
        wait = min(float(params.get("wait", ["0"])[0]), 60.0)
        items = journal.read(since, wait)
        data = "".join(json.dumps(i) + "\n" for i in items).encode()
        self.reply(200, data, "application/x-ndjson")


class PlatformServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, state, scheme, web_host, tls=None):
        self.state = state
        self.scheme = scheme
        self.web_host = web_host
        self.tls = tls
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so one slow client blocks no other.
        if self.tls is not None:
            request.settimeout(30)
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                request.close()
                return
            request.settimeout(None)
        super().finish_request(request, client_address)


class TunnelHandler(socketserver.BaseRequestHandler):
    """A proxy that only tunnels (CONNECT), as clients use it for https addresses."""

    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.request.recv(4096)
            if not chunk or len(head) > 65536:
                return
            head += chunk
        head, _, early = head.partition(b"\r\n\r\n")
        words = head.split(b"\r\n", 1)[0].decode("latin-1").split()
        if len(words) != 3 or words[0] != "CONNECT":
            self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, _, port = words[1].rpartition(":")
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
        except (OSError, ValueError):
            self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            upstream.settimeout(None)
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if early:
                upstream.sendall(early)
            self._pump(self.request, upstream)

    @staticmethod
    def _pump(a, b):
        peers = {a: b, b: a}
        with selectors.DefaultSelector() as selector:
            for sock in peers:
                selector.register(sock, selectors.EVENT_READ)
            while True:
                for key, _ in selector.select():
                    try:
                        data = key.fileobj.recv(65536)
                        if data:
                            peers[key.fileobj].sendall(data)
                    except OSError:  # a side that resets ends the tunnel as a close does
                        data = b""
                    if not data:
                        return


class TunnelServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)

    def remember_sni(sock, name, _ctx):
        sock.kolmi_sni = name

    ctx.sni_callback = remember_sni
    return ctx


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--web-host", required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--tls-ports", default="443,8443")
    parser.add_argument("--http-ports", default="80")
    parser.add_argument("--proxy-port", type=int, default=3128)
    parser.add_argument("--ready-file", required=True)
    args = parser.parse_args()

    state = State(args.pages)
    tls = tls_context(args.cert, args.key)
    servers = [PlatformServer(("127.0.0.1", args.control_port), ControlHandler, state, "http", args.web_host)]
    for port in filter(None, args.tls_ports.split(",")):
        servers.append(PlatformServer(("0.0.0.0", int(port)), PlatformHandler, state, "https", args.web_host, tls))
    for port in filter(None, args.http_ports.split(",")):
        servers.append(PlatformServer(("0.0.0.0", int(port)), PlatformHandler, state, "http", args.web_host))
    servers.append(TunnelServer(("127.0.0.1", args.proxy_port), TunnelHandler))
    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    with open(args.ready_file + ".tmp", "w") as f:
        f.write(str(os.getpid()))
    os.rename(args.ready_file + ".tmp", args.ready_file)
    for t in threads:
        t.join()


if __name__ == "__main__":
    main()
