"""PID 1 of the sandbox's namespace: starts the real work, reaps orphans, returns its status.

When this process ends, the kernel kills every process left in the namespace, so no
daemon (keyring, bus, Xvfb, web processes) outlives the run, whatever way it ends.
"""

import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    child = subprocess.Popen([sys.executable, os.path.join(HERE, "inside.py"), mode, *args])

    def forward(signum, _frame):
        if child.poll() is None:
            child.send_signal(signum)

    def overrun(_signum, _frame):
        print("e2e: the run passed its deadline of %d s; ending it" % deadline, file=sys.stderr, flush=True)
        forward(signal.SIGTERM, None)
        signal.signal(signal.SIGALRM, lambda *_: child.kill())
        signal.alarm(5)

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, forward)
    # A whole-run deadline covers what the per-test deadline cannot (class set-up, the sandbox itself).
    deadline = int(os.environ.get("KOLMI_E2E_RUN_TIMEOUT", "1800" if mode == "run" else "0"))
    if deadline > 0:
        signal.signal(signal.SIGALRM, overrun)
        signal.alarm(deadline)
    status = 1
    while True:
        try:
            pid, wstatus = os.wait()
        except ChildProcessError:
            break
        except InterruptedError:
            continue
        if pid == child.pid:
            status = os.waitstatus_to_exitcode(wstatus)
            child.returncode = status
            break
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
