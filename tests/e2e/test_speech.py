"""The speech commands through the real binary, with a recording spd-say that takes its time to stop."""

import json
import os
import shutil

import commandpages
from harness import standins
from harness.case import E2ETestCase
from harness.wait import wait_until

# Records its arguments and when it started and ended; "-C" takes 0.3 s, as a real stop may.
SLOW_SPD_SAY = r"""#!/usr/bin/python3 -I
import json, os, sys, time
start = time.monotonic()
if sys.argv[1:] == ["-C"]:
    time.sleep(0.3)
argv = [os.fsencode(a).decode("utf-8", "backslashreplace") for a in sys.argv[1:]]
with open(%r, "a") as log:
    log.write(json.dumps({"argv": argv, "start": start, "end": time.monotonic()}) + "\n")
"""


class SpeechTest(E2ETestCase):
    def start_speaking_shell(self, path=None):
        env = dict(self.env)
        if path is None:
            directory = os.path.join(self.logdir, "speech-bin")
            os.makedirs(directory)
            self.spd_log = os.path.join(self.logdir, "spd-say.jsonl")
            program = os.path.join(directory, "spd-say")
            with open(program, "w") as f:
                f.write(SLOW_SPD_SAY % self.spd_log)
            os.chmod(program, 0o755)
            path = directory + ":" + env["PATH"]
        env["PATH"] = path
        self.platform.serve_page(self.hosts["web"], "/app/inbox", commandpages.driver_page())
        self.shell = self.start_shell(self.origin() + "/app/inbox?d=main", env=env)
        self.page = commandpages.PageDriver(self)
        self.page.wait_ready()

    def runs(self):
        try:
            with open(self.spd_log) as f:
                return [json.loads(line) for line in f]
        except FileNotFoundError:
            return []

    def answer(self, command, args=None):
        reply = self.page.call(command, args)
        return reply["value"] if reply["ok"] else reply["error"]

    def speak(self, args):
        """The answer, and the argument vectors of the spd-say runs it caused."""
        before = len(self.runs())
        answer = self.answer("tts_speak", args)
        if answer is None and len(self.runs()) > before:
            wait_until(lambda: len(self.runs()) >= before + 2, 10, "the speaking run")
        return answer, [run["argv"] for run in self.runs()[before:]]

    def test_speak_stops_first_then_speaks_with_rate_language_and_the_text(self):
        self.start_speaking_shell()
        self.assertIs(self.answer("tts_available", {"unrelated": [1, 2], "text": 5}), True)
        long_text = " " + "\U0001F600" * 10 + "x" * 489 + "tail"
        cases = [({"text": "salam", "lang": "fa-IR", "rate": 1.5}, ["-r", "50", "-l", "fa", "--", "salam"]),
                 ({"text": "hi"}, ["-r", "0", "--", "hi"]),
                 ({"text": "hi", "lang": None, "rate": None}, ["-r", "0", "--", "hi"]),
                 ({"text": "hi", "lang": "pt_BR", "rate": 0.5}, ["-r", "-50", "-l", "pt", "--", "hi"]),
                 ({"text": "hi", "lang": "", "rate": 0}, ["-r", "-90", "-l", "", "--", "hi"]),
                 ({"text": "hi", "lang": "-IR", "rate": 1e300}, ["-r", "100", "-l", "", "--", "hi"]),
                 ({"text": "hi", "rate": 0.115}, ["-r", "-89", "--", "hi"]),
                 ({"text": "-h --version"}, ["-r", "0", "--", "-h --version"]),
                 ({"text": " spaced\t"}, ["-r", "0", "--", " spaced\t"]),
                 ({"text": long_text}, ["-r", "0", "--", long_text[:400]]),
                 ({"text": "x\ud800y"}, ["-r", "0", "--", "x\ufffdy"])]
        for args, spoken in cases:
            with self.subTest(args=args):
                answer, runs = self.speak(args)
                self.assertIsNone(answer)
                self.assertEqual(runs, [["-C"], spoken])
        self.assertEqual(len(long_text[:400]), 400)

        # The stop is waited for: the speaking run starts after it has ended.
        runs = self.runs()
        for stop, spoken in zip(runs[::2], runs[1::2]):
            self.assertEqual(stop["argv"], ["-C"])
            self.assertGreaterEqual(spoken["start"], stop["end"])

    def test_blank_texts_and_argument_errors_run_nothing(self):
        self.start_speaking_shell()
        for text in ["", "   ", "\t\n", "\u00a0\u2003"]:
            with self.subTest(text=text):
                self.assertEqual(self.speak({"text": text}), (None, []))
        for args, key in [({}, "text"), ({"text": 5}, "text"), ({"text": None}, "text"),
                          ({"text": "hi", "lang": 5}, "lang"), ({"text": "hi", "rate": "1.2"}, "rate"),
                          ({"text": "hi", "rate": [1]}, "rate")]:
            with self.subTest(args=args):
                answer, runs = self.speak(args)
                self.assertIn("tts_speak", answer)
                self.assertIn(key, answer)
                self.assertEqual(runs, [])

        self.assertIsNone(self.answer("tts_stop", {"ignored": True}))
        self.assertEqual([run["argv"] for run in self.runs()], [["-C"]])
        # Calls in quick succession are each answered once, in order.
        steps = [self.page.send({"command": "tts_speak", "args": {"text": "n%d" % i}}) for i in range(4)]
        wait_until(lambda: len(self.runs()) >= 1 + 2 * len(steps), 20, "four spoken texts")
        spoken = [run["argv"][-1] for run in self.runs()[1:] if run["argv"] != ["-C"]]
        self.assertEqual(spoken, ["n0", "n1", "n2", "n3"])

    def test_without_a_speech_client_nothing_is_available(self):
        self.spd_log = os.path.join(self.logdir, "unused.jsonl")
        self.start_speaking_shell(path=self.path_without("spd-say"))
        self.assertIs(self.answer("tts_available"), False)
        for text in ["hello", "   "]:
            with self.subTest(text=text):
                self.assertEqual(self.answer("tts_speak", {"text": text}), "no tts backend")
        self.assertIsNone(self.answer("tts_stop"))
        self.assertEqual(self.standin_log("spd-say"), [])

    def test_only_the_stop_run_writes_to_the_shells_output(self):
        # The recording stand-in and the real `which`, which prints the path it finds.
        env = dict(self.env, **{standins.MARK_VARIABLE: "1"})
        shell, page = commandpages.start_driven_shell(self, env=env)
        self.assertIs(page.value("tts_available"), True)
        self.assertIsNone(page.value("tts_speak", {"text": "hello"}))
        self.assertIsNone(page.value("tts_stop"))
        runs = self.wait_standin("spd-say", 3)
        stops = [run["pid"] for run in runs if run["argv"][1:] == ["-C"]]
        (speak,) = [run["pid"] for run in runs if run["argv"][1:] != ["-C"]]
        self.assertEqual(len(stops), 2)
        shell.stop()

        out, err = shell.stdout(), shell.stderr()
        for pid in stops:
            self.assertIn(standins.marker_line("spd-say", pid, "stdout"), out)
            self.assertIn(standins.marker_line("spd-say", pid, "stderr"), err)
        self.assertNotIn(standins.marker_line("spd-say", speak, "stdout"), out)
        self.assertNotIn(standins.marker_line("spd-say", speak, "stderr"), err)
        found = shutil.which("spd-say", path=env["PATH"])
        self.assertNotIn(found, out + err)

