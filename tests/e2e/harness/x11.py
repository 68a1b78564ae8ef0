"""A private X display with openbox, a private session bus, and the X helpers the road needs."""

import ctypes
import os
import subprocess
import time

from .processes import stop
from .waiting import wait_until


def _quiet(argv, **kwargs):
    return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, **kwargs)


class Display:
    """Xvfb on a free display number, openbox on it (a real maximise, focus, Alt+F4)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self._server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            stop(self._server, timeout=3)
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.env = {"DISPLAY": self.name, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}
        self._manager = _quiet(["openbox", "--sm-disable"], env={**os.environ, **self.env})
        # openbox takes the screen within a moment of starting.
        time.sleep(0.5)

    def xdotool(self, *args, check=False):
        done = subprocess.run(["xdotool", *args], env={**os.environ, **self.env},
                              capture_output=True, text=True, timeout=10)
        if check and done.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout if done.returncode == 0 else None

    def windows_named(self, title):
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$") or ""
        return [line for line in out.split() if line]

    def active_window(self):
        out = self.xdotool("getactivewindow")
        return out.strip() if out else None

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window, check=True)

    def close_politely(self, window):
        """Alt+F4 under openbox: the window manager's close request (WM_DELETE_WINDOW)."""
        self.activate(window)
        # A call of its own, so that the key goes through XTEST to the window manager's binding.
        # Chained after windowactivate it would be aimed at that window and, whenever the input
        # focus had not quite arrived there yet, sent with XSendEvent, which the window manager
        # never sees: the close request was then lost now and again on a busy machine.
        self.xdotool("key", "--clearmodifiers", "alt+F4", check=True)

    def move_mouse_over(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def close(self):
        stop(self._manager, timeout=3)
        stop(self._server, timeout=3)


class Decoy:
    """A small window of another program: activating it takes the focus from the client while
    the client's window stays mapped (a minimised page would have its timers throttled)."""

    TITLE = "sorvik-e2e-decoy"

    def __init__(self, display):
        code = (
            "import ctypes, time\n"
            "x = ctypes.cdll.LoadLibrary('libX11.so.6')\n"
            "x.XOpenDisplay.restype = ctypes.c_void_p\n"
            "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
            "x.XCreateSimpleWindow.restype = ctypes.c_ulong\n"
            "d = ctypes.c_void_p(x.XOpenDisplay(None))\n"
            "w = x.XCreateSimpleWindow(d, ctypes.c_ulong(x.XDefaultRootWindow(d)), 10, 10, 240,"
            " 120, 0, 0, 0)\n"
            f"x.XStoreName(d, ctypes.c_ulong(w), b'{self.TITLE}')\n"
            "x.XMapWindow(d, ctypes.c_ulong(w))\n"
            "x.XFlush(d)\n"
            "while True: time.sleep(1)\n")
        self._display = display
        self._process = _quiet(["python3", "-c", code], env={**os.environ, **display.env})
        found = wait_until(lambda: display.windows_named(self.TITLE), 10)
        if not found:
            stop(self._process, timeout=3)
            raise RuntimeError("the decoy window did not appear")
        self.window = found[0]

    def take_focus(self):
        self._display.activate(self.window)

    def close(self):
        stop(self._process, timeout=3)


class SessionBus:
    """A private D-Bus session bus, so that a second start of the client finds the first."""

    def __init__(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, timeout=10,
                             check=True).stdout.split("\n")
        self.address, self._pid = out[0].strip(), int(out[1])
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def close(self):
        try:
            os.kill(self._pid, 15)
        except ProcessLookupError:
            pass
