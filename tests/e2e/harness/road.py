"""What every end-to-end test shares: the test build's settings, a private display with openbox
and a decoy window, a private session bus, the platform side, and a fresh home per test."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest

from .client import WINDOW_TITLE, Client, Home
from .platform import LocalPlatform, RawRecorder
from .waiting import wait_until
from .x11 import Decoy, Display, SessionBus


# The test build's intervals, in whole seconds, by the build setting each one is.
SECONDS = {
    "heartbeat": "SORVIK_HEARTBEAT_INTERVAL_S",
    "reinject": "SORVIK_REINJECT_INTERVAL_S",
    "save": "SORVIK_SAVE_INTERVAL_S",
    "sync_check": "SORVIK_SYNC_CHECK_INTERVAL_S",
    "min_sync": "SORVIK_MIN_SYNC_TIME_S",
    "inactivity": "SORVIK_INACTIVITY_TIMEOUT_S",
    "http_timeout": "SORVIK_HTTP_TIMEOUT_S",
}


class Settings:
    """The test build: where CTest found its programs (tests/e2e/CMakeLists.txt), and the
    build-time settings its program was built with, from the build tree's settings.json."""

    def __init__(self):
        env = os.environ
        self.program = env["SORVIK_E2E_PROGRAM"]
        self.platform_program = env["SORVIK_E2E_PLATFORM"]
        self.artifacts = pathlib.Path(env.get("SORVIK_E2E_ARTIFACTS", tempfile.gettempdir()))
        self.cmake = env["SORVIK_E2E_CMAKE"]
        self.build_dir = env["SORVIK_E2E_BUILD_DIR"]
        built = json.loads(pathlib.Path(env["SORVIK_E2E_SETTINGS"]).read_text(encoding="utf-8"))
        self.base_url = built["SORVIK_PLATFORM_BASE_URL"]
        self.signature_suffix = built["SORVIK_APP_SIGNATURE_SUFFIX"]
        self.__dict__.update({name: int(built[setting]) for name, setting in SECONDS.items()})


class RoadCase(unittest.TestCase):
    """Subclasses set `raw_platform` to receive the client's requests byte for byte instead of
    through the stand-in platform program."""

    raw_platform = False

    @classmethod
    def setUpClass(cls):
        cls.settings = Settings()
        cls.display = Display()
        cls.addClassCleanup(cls.display.close)
        cls.bus = SessionBus()
        cls.addClassCleanup(cls.bus.close)
        cls.decoy = Decoy(cls.display)
        cls.addClassCleanup(cls.decoy.close)
        cls.class_dir = pathlib.Path(tempfile.mkdtemp(prefix="sorvik-e2e-"))
        cls.addClassCleanup(shutil.rmtree, cls.class_dir, True)
        if cls.raw_platform:
            cls.platform = RawRecorder(cls.settings.base_url)
        else:
            cls.platform = LocalPlatform(cls.settings.platform_program, cls.settings.base_url,
                                         cls.class_dir / "platform.log")
        cls.addClassCleanup(cls.platform.close)

    def setUp(self):
        if not self.raw_platform:
            self.platform.control(reset=True)
        root = tempfile.mkdtemp(prefix="sorvik-e2e-home-")
        self.addCleanup(shutil.rmtree, root, True)
        self.home = Home(root)
        self.addCleanup(self._keep_logs)

    def _keep_logs(self):
        keep = self.settings.artifacts / self.id().rsplit(".", 2)[-2] / self._testMethodName
        shutil.rmtree(keep, ignore_errors=True)
        keep.mkdir(parents=True, exist_ok=True)
        for name in ("client.out", "client.err", "driver.log"):
            if (self.home.root / name).exists():
                shutil.copy(self.home.root / name, keep / name)
        for name in ("device_id.txt", "time_data.json", "time_upload.json"):
            if (self.home.data_dir / name).exists():
                shutil.copy(self.home.data_dir / name, keep / name)
        for kept in sorted((self.home.root / "kept").glob("*")):
            shutil.copy(kept, keep / kept.name)

    def keep(self, name, text):
        """A file of the test's own (a report, what the platform received), kept with its logs."""
        folder = self.home.root / "kept"
        folder.mkdir(exist_ok=True)
        (folder / name).write_text(text, encoding="utf-8")

    # ----- the client -------------------------------------------------------------------

    @classmethod
    def installed_program(cls):
        """The program as the package installs it, staged under a prefix of the class's own: what
        the package's install rules put where, and nothing from the build tree."""
        prefix = cls.class_dir / "installed"
        if not prefix.exists():
            subprocess.run([cls.settings.cmake, "--install", cls.settings.build_dir,
                            "--prefix", str(prefix), "--component", "client"],
                           check=True, capture_output=True, timeout=120)
        return prefix

    def start_client(self, device_id=None, time_data=None, program=None):
        self.home.preload(device_id, time_data)
        env = {**self.display.env, **self.bus.env}
        client = Client(program or self.settings.program, self.home, env)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for_dashboard(), "the dashboard did not show")
        self.window = self.client_window()
        return client

    def client_window(self):
        found = wait_until(lambda: self.display.windows_named(WINDOW_TITLE), 10)
        self.assertTrue(found, "no client window")
        self.assertEqual(len(found), 1, "more than one client window")
        return found[0]

    def blur(self):
        self.decoy.take_focus()

    def focus(self):
        self.display.activate(self.window)

    def stays(self, probe, seconds):
        """probe() holds all through `seconds` (sampled); the failing value otherwise."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not probe():
                return False
            time.sleep(0.1)
        return True

    def wait(self, probe, timeout, message):
        value = wait_until(probe, timeout)
        self.assertTrue(value, message)
        return value

    def line_count(self, client, text):
        return sum(1 for line in client.lines() if line.startswith(text))
