#!/usr/bin/env python3
"""Runs the url-parse tool on a few lines and checks its one JSON line per input."""
import json
import subprocess
import sys

tool = sys.argv[1]
lines = [
    b"HTTPS://User:Pw@EXAMPLE.com:443/a/../b?c d#e",
    b"../x\thttps://h.example/a/b?q",
    b"no scheme",
    b"x\tnot a base",
    b"",
    b"https://h.example/\xff\xfe",
    b"sc://h/\r",
]
result = subprocess.run([tool], input=b"\n".join(lines) + b"\n", capture_output=True, check=True)
out = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
assert len(out) == len(lines), out
assert result.stderr == b"", result.stderr

keys = ["href", "origin", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"]
assert list(out[0]) == keys, list(out[0])
assert out[0] == {
    "href": "https://User:Pw@example.com/b?c%20d#e", "origin": "https://example.com", "protocol": "https:",
    "username": "User", "password": "Pw", "host": "example.com", "hostname": "example.com", "port": "",
    "pathname": "/b", "search": "?c%20d", "hash": "#e",
}, out[0]
assert out[1]["href"] == "https://h.example/x", out[1]
for failed in out[2:5]:
    assert failed == {"failure": True}, failed
assert out[5]["pathname"] == "/%EF%BF%BD%EF%BF%BD", out[5]
assert out[6]["href"] == "sc://h/", out[6]
print("url-parse: ok")
