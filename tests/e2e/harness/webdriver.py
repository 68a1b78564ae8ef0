"""A small W3C WebDriver client over HTTP (urllib), enough to drive the client's one window."""

import json
import os
import socket
import subprocess
import urllib.error
import urllib.request

from .processes import stop
from .waiting import wait_until


class WebDriverError(RuntimeError):
    pass


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class Driver:
    """WebKitWebDriver on a free port; the session it opens starts the client itself."""

    ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

    def __init__(self, env, log_path):
        self.port = free_port()
        self._log = open(log_path, "wb")
        self._process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                         env={**os.environ, **env}, stdin=subprocess.DEVNULL,
                                         stdout=self._log, stderr=subprocess.STDOUT)
        self.session = None
        if not wait_until(self._ready, 10):
            self.close()
            raise WebDriverError("WebKitWebDriver did not answer")

    def _ready(self):
        return self._call("GET", "/status", timeout=1).get("ready")

    def _call(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return json.loads(answer.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            detail = error.read().decode(errors="replace")
            raise WebDriverError(f"{method} {path}: {error.code} {detail}") from None

    def _session_call(self, method, path, body=None, timeout=30):
        return self._call(method, f"/session/{self.session}{path}", body, timeout)

    def start(self, binary):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []},
            "pageLoadStrategy": "none",
        }}}
        self.session = self._call("POST", "/session", capabilities, timeout=30)["sessionId"]

    def execute(self, script, *args):
        return self._session_call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """`script` ends by calling arguments[arguments.length - 1] with its result."""
        return self._session_call("POST", "/execute/async",
                                  {"script": script, "args": list(args)})

    def url(self):
        return self._session_call("GET", "/url")

    def find_by_xpath(self, xpath):
        found = self._session_call("POST", "/element", {"using": "xpath", "value": xpath})
        return found[self.ELEMENT]

    def click(self, element):
        self._session_call("POST", f"/element/{element}/click", {})

    def close(self):
        if self.session is not None:
            try:
                self._call("DELETE", f"/session/{self.session}", timeout=5)
            except (WebDriverError, OSError):
                pass
            self.session = None
        stop(self._process)
        self._log.close()
