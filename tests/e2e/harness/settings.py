"""Build settings of the tree under test, and the host names derived from them."""

import json
import os
import urllib.parse

E2E_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPO_DIR = os.path.dirname(os.path.dirname(E2E_DIR))


def build_dir():
    return os.path.abspath(os.environ.get("KOLMI_BUILD_DIR") or os.path.join(REPO_DIR, "build"))


def load_settings():
    path = os.path.join(build_dir(), "kolmi-settings.json")
    try:
        with open(path) as f:
            return json.load(f)
    except OSError as e:
        raise SystemExit("e2e: cannot read the build settings %s (configure the build first): %s" % (path, e))


def host_of(origin):
    return urllib.parse.urlsplit(origin).hostname


def test_hosts(settings):
    """Every host name the sandbox resolves and the certificate names, by role."""
    domain = settings["platform_domain"]
    return {
        "web": host_of(settings["web_origin"]),
        "second": host_of(settings["second_origin"]),
        "other": "other." + domain,
        "deep": "a.b." + domain,
        "bare": domain,
        "lookalike": "not" + domain,
        "suffixed": domain + ".foreign.test",
        "foreign": "foreign.test",
        # Resolves, but the server certificate does not name it: TLS to it fails.
        "uncertified": "uncertified." + domain,
    }


def certified(hosts):
    return {role: name for role, name in hosts.items() if role != "uncertified"}
