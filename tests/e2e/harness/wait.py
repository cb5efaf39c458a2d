"""Waiting on an event with a deadline: a hung wait fails the test, it never sleeps blind."""

import time


class DeadlineExceeded(AssertionError):
    pass


def wait_until(predicate, timeout, what, interval=0.02):
    """Calls predicate until it gives a true value and returns that value.

    Fails with DeadlineExceeded naming `what` once `timeout` seconds have passed.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise DeadlineExceeded("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)
