"""Test pages for the shell's own e2e tests: they report what the shell gave them."""

import json

REPORT_JS = """
function kolmiReport(o) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report', false);
  x.send(JSON.stringify(o));
}
"""

GLOBALS_JS = """
kolmiReport({kind: %(kind)s, href: location.href, panel: window.__QK_PANEL_URL,
             boot: window.__QK_BOOT_LANG, hasBoot: '__QK_BOOT_LANG' in window,
             desktop: window.__KOLMI_DESKTOP__ === true, top: window === window.top});
"""


def page(body_js, title="probe", extra_html=""):
    return ('<!doctype html><meta charset="utf-8"><title>%s</title><script>%s\n%s</script>%s'
            % (title, REPORT_JS, body_js, extra_html))


def globals_page(kind="globals", title="probe", extra_html=""):
    """Reports location.href and the page globals the shell set, at once on load."""
    return page(GLOBALS_JS % {"kind": json.dumps(kind)}, title, extra_html)

INVOKE_JS = """
function kolmiCall(command, args) {
  return window.__WEBSHELL__.invoke(command, args).then(
    function (value) { return {ok: true, value: value}; },
    function (error) { return {ok: false, error: error, type: typeof error}; });
}
"""


def invoking_page(body_js, title="probe", extra_html=""):
    """A page with kolmiReport and kolmiCall(command, args) -> {ok, value} | {ok: false, error}."""
    return page(INVOKE_JS + body_js, title, extra_html)
