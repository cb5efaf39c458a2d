"""Reading the stand-ins' logs, and installers that record how they were started."""

import json
import os

from standins.recorder import marker_line  # noqa: F401  (the stand-ins' own form)

from . import settings

RECORDER_DIR = os.path.join(settings.E2E_DIR, "standins")
# Set in a starter's environment, stand-ins write standins.recorder.marker_line(program,
# pid, stream) to their standard output ("stdout") and standard error ("stderr").
MARK_VARIABLE = "KOLMI_STANDIN_MARK"


def read_log(log_dir, program):
    """Every start of `program` so far: dicts with argv, time, monotonic, pid, cwd."""
    path = os.path.join(log_dir, program + ".jsonl")
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def recording_installer(program="installer"):
    """The bytes of an executable that logs its start as `program`, as the stand-ins do."""
    return ("#!/usr/bin/python3 -I\n"
            "import sys\n"
            "sys.path.insert(0, %r)\n"
            "import recorder\n"
            "recorder.record(%r)\n" % (RECORDER_DIR, program)).encode()
