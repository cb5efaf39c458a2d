"""Inside the namespaces: build the sandbox, then run the e2e tests or one command."""

import os
import subprocess
import sys

sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from harness import runner  # noqa: E402
from harness.sandbox import Sandbox  # noqa: E402


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    box = Sandbox()
    try:
        box.start()
        if mode == "run":
            return runner.run_tests(box, args)
        if not args:
            print("usage: tests/e2e/sandbox CMD ARGS...", file=sys.stderr)
            return 2
        try:
            return subprocess.call(args, env=box.env)
        except OSError as e:
            print("sandbox: cannot run %s: %s" % (args[0], e), file=sys.stderr)
            return 127
    finally:
        box.stop()


if __name__ == "__main__":
    sys.exit(main())
