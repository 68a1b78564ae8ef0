"""Ending the processes the suite starts, politely first, and never waiting without a bound."""

import subprocess


def stop(process, timeout=5):
    """Terminates a process that still runs, and kills it if it has not ended within timeout."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=timeout)
