"""Bounded waiting: every wait of the suite has a deadline."""

import time


def wait_until(probe, timeout, interval=0.1):
    """The first truthy value of probe() within timeout seconds, else None. Exceptions raised
    by the probe count as not yet (a page in the middle of loading, a file half written)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # noqa: BLE001 - the probe is retried until the deadline
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)
