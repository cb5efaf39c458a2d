"""The shell's dispatch of its own commands: names without a body, raw bodies, odd arguments."""

import commandpages
from harness.case import E2ETestCase


class CommandDispatchTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.shell, self.page = commandpages.start_driven_shell(self)

    def invoke_js(self, command, args_js):
        """The answer to a call whose arguments are a script expression, as {ok, value|error}."""
        return self.page.js("""window.__WEBSHELL__.invoke(%r, %s).then(
            function (v) { return {ok: true, value: v}; }, function (e) { return {ok: false, error: e}; })"""
                            % (command, args_js))

    def test_admitted_names_without_a_body_are_not_found(self):
        for command in ("rilo_devtools", "rilo_private_window", "rilo_set_options"):
            with self.subTest(command=command):
                self.assertEqual(self.page.error(command), "Command %s not found" % command)

    def test_raw_bodies_and_odd_arguments_get_the_reader_error_and_do_nothing(self):
        raw = "new Uint8Array([123, 125])"
        cases = [("kolmi_window_ctl", "op"), ("kolmi_open_window", "url"), ("tts_speak", "text"),
                 ("kolmi_open_app_window", "url"), ("kolmi_update_begin", "filename"),
                 ("kolmi_update_chunk", "data")]
        for command, key in cases:
            with self.subTest(command=command):
                answer = self.invoke_js(command, raw)
                self.assertFalse(answer["ok"])
                self.assertIn(command, answer["error"])
                self.assertIn('"%s"' % key, answer["error"])
        # Commands without arguments ignore whatever they are given, however deep.
        deep = "JSON.parse('[' .repeat(20000) + ']'.repeat(20000))"
        self.assertEqual(self.invoke_js("tts_available", "{deep: %s, text: 5}" % deep), {"ok": True, "value": True})
        self.assertEqual(self.invoke_js("kolmi_app_ready", raw), {"ok": True, "value": None})
        self.assertEqual(self.invoke_js("kolmi_window_ctl", "{op: 'size', width: %s}" % deep)["ok"], False)
        huge = "'x'.repeat(1 << 20)"
        self.assertEqual(self.invoke_js("kolmi_window_ctl", "{op: %s}" % huge),
                         {"ok": False, "error": "kolmi_window_ctl: unknown op"})
        self.assertEqual(self.invoke_js("kolmi_open_app_window", "{url: %s}" % huge),
                         {"ok": False, "error": "bad address"})
        self.assertEqual(self.invoke_js("kolmi_update_begin", "{filename: %s + '.deb'}" % huge),
                         {"ok": False, "error": "bad installer name"})
        self.assertEqual(self.page.value("plugin:window|get_all_windows"), ["main"])
        self.assertIsNone(self.shell.returncode)
