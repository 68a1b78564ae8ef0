"""The platform side of the road: the stand-in platform program, or a raw recorder that keeps
every request byte for byte (header order, body text) and answers as told."""

import http.server
import json
import subprocess
import threading
import time
import urllib.request

from .processes import stop
from .waiting import wait_until


def _http(method, url, body=None, timeout=5):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return json.loads(answer.read())


class LocalPlatform:
    """sorvik_local_platform on the port the test build's base URL names."""

    def __init__(self, program, base_url, log_path):
        self.base_url = base_url
        port = base_url.rsplit(":", 1)[1]
        self._log = open(log_path, "w+b")
        self._process = subprocess.Popen([program, port], stdin=subprocess.DEVNULL,
                                         stdout=self._log, stderr=subprocess.STDOUT)
        if not wait_until(self._announced, 10):
            self.close()
            raise RuntimeError(f"the local platform did not start on {base_url}")

    def _announced(self):
        if self._process.poll() is not None:
            raise RuntimeError("the local platform ended")
        with open(self._log.name, encoding="utf-8") as log:
            return log.readline().strip() == self.base_url

    def control(self, **rule):
        return _http("POST", self.base_url + "/__control", rule)

    def status(self):
        return _http("GET", self.base_url + "/status.json")

    def requests(self):
        """Every request of the site since the last reset: method, target, [name, value] pairs."""
        return _http("GET", self.base_url + "/__requests")

    def device(self, device_id):
        return self.status()["devices"].get(device_id)

    def accepted_updates(self, device_id):
        device = self.device(device_id) or {}
        return [u for u in device.get("bulk_updates", []) if 200 <= u["status"] <= 299]

    def close(self):
        stop(self._process)
        self._log.close()


class RawRequest:
    def __init__(self, method, path, headers, body, at):
        self.method, self.path, self.headers, self.body, self.at = method, path, headers, body, at


class RawRecorder:
    """Keeps each POST as it came: method, path, (name, value) header pairs in order, body."""

    def __init__(self, base_url):
        host, port = base_url.split("//", 1)[1].rsplit(":", 1)
        self.requests = []
        self.answers = {}  # path -> (status, body); the default is 200 with a small JSON body
        self._lock = threading.Lock()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):  # noqa: N802 - the name http.server calls
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length).decode("utf-8")
                with recorder._lock:
                    recorder.requests.append(RawRequest("POST", self.path,
                                                        list(self.headers.items()), body,
                                                        time.time()))
                    status, text = recorder.answers.get(self.path, (200, '{"status":"ok"}'))
                payload = text.encode()
                self.send_response(status)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            def log_message(self, *args):
                pass

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self._server = http.server.ThreadingHTTPServer((host, int(port)), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def answer(self, path, status, body):
        with self._lock:
            self.answers[path] = (status, body)

    def received(self, path):
        with self._lock:
            return [r for r in self.requests if r.path == path]

    def close(self):
        self._server.shutdown()
        self._server.server_close()
