"""Shared body of the recording stand-ins: one JSON line per start, then a scripted exit.

The line goes to $KOLMI_STANDIN_LOG/<program>.jsonl. $KOLMI_STANDIN_EXIT_<PROGRAM>
(upper case, "-" as "_") sets the exit status, 0 by default. With $KOLMI_STANDIN_MARK set,
each start first writes marker_line(program, pid, stream) to its standard output and its
standard error, so a test sees where a starter sent them.
"""

import json
import os
import sys
import time

# The sandbox has a /tmp of its own, so an environment without the variable still logs there.
FALLBACK_LOG = "/tmp/kolmi-standins"


def marker_line(program, pid, stream):
    return "kolmi-standin %s %d %s\n" % (program, pid, stream)


def mark(program):
    for fd, stream in ((1, "stdout"), (2, "stderr")):
        try:
            os.write(fd, marker_line(program, os.getpid(), stream).encode())
        except OSError:
            pass  # a closed stream is an answer too: nothing reaches anyone


def record(program):
    if os.environ.get("KOLMI_STANDIN_MARK"):
        mark(program)
    directory = os.environ.get("KOLMI_STANDIN_LOG") or FALLBACK_LOG
    os.makedirs(directory, exist_ok=True)
    line = json.dumps({
        "program": program,
        "argv": sys.argv,
        "time": time.time(),
        "monotonic": time.monotonic(),
        "pid": os.getpid(),
        "cwd": os.getcwd(),
    }) + "\n"
    fd = os.open(os.path.join(directory, program + ".jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o666)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)
    sys.exit(int(os.environ.get("KOLMI_STANDIN_EXIT_" + program.upper().replace("-", "_"), "0")))
