"""The real program, started by WebKitWebDriver in a fresh home folder, and what it leaves:
its standard output, device_id.txt, time_data.json and its one window."""

import json
import os
import pathlib
import subprocess

from .waiting import wait_until
from .webdriver import Driver

WINDOW_TITLE = "Sorvik - Secure Learning Platform"


class Home:
    """HOME, XDG_DATA_HOME and XDG_STATE_HOME inside one temporary folder; files can be put there
    before a start."""

    def __init__(self, root):
        self.root = pathlib.Path(root)
        self.home = self.root / "home"
        self.data_home = self.root / "data"
        self.data_dir = self.data_home / "sorvik"
        self.state_home = self.root / "state"
        self.data_dir.mkdir(parents=True)
        self.home.mkdir()
        self.env = {"HOME": str(self.home), "XDG_DATA_HOME": str(self.data_home),
                    "XDG_STATE_HOME": str(self.state_home),
                    "XDG_CACHE_HOME": str(self.home / ".cache"),
                    "XDG_CONFIG_HOME": str(self.home / ".config")}

    @property
    def device_id_file(self):
        return self.data_dir / "device_id.txt"

    @property
    def log_file(self):
        return self.state_home / "sorvik" / "sorvik.log"

    @property
    def time_data_file(self):
        return self.data_dir / "time_data.json"

    def time_data(self):
        """The store, or None while it is missing or half written."""
        try:
            return json.loads(self.time_data_file.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            return None

    def preload(self, device_id=None, time_data=None):
        if device_id is not None:
            self.device_id_file.write_text(device_id, encoding="utf-8")
        if time_data is not None:
            self.time_data_file.write_text(json.dumps(time_data, indent=2), encoding="utf-8")


class Client:
    """One run of the program under WebKitWebDriver. The driver starts a small wrapper that
    records the program's process id and sends its standard output to a file."""

    def __init__(self, program, home, env):
        self.home = home
        self.env = {**env, **home.env}
        self.stdout_path = home.root / "client.out"
        self._pid_path = home.root / "client.pid"
        wrapper = home.root / "client.sh"
        wrapper.write_text("#!/bin/sh\n"
                           f"echo $$ > '{self._pid_path}'\n"
                           f"exec '{program}' > '{self.stdout_path}' 2> '{home.root / 'client.err'}'\n")
        wrapper.chmod(0o755)
        self.program = program
        self.driver = Driver(self.env, home.root / "driver.log")
        try:
            self.driver.start(str(wrapper))
            self.pid = int(wait_until(lambda: self._pid_path.read_text().strip(), 10))
        except Exception:
            self.driver.close()
            raise

    # ----- process and output -------------------------------------------------------------

    def stdout(self):
        try:
            return self.stdout_path.read_text(encoding="utf-8")
        except OSError:
            return ""

    def lines(self):
        return self.stdout().splitlines()

    def running(self):
        try:
            with open(f"/proc/{self.pid}/stat", encoding="utf-8") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
        except OSError:
            return False

    def second_start(self, timeout=15):
        """The program started once more, as from a desktop launcher."""
        return subprocess.run([self.program], env={**os.environ, **self.env},
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def close(self):
        self.driver.close()
        if self.running():
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
            wait_until(lambda: not self.running(), 5)

    # ----- page -------------------------------------------------------------------------

    def js(self, script, *args):
        return self.driver.execute(script, *args)

    def js_async(self, script, *args):
        return self.driver.execute_async(script, *args)

    def url(self):
        return self.driver.url()

    def wait_for_dashboard(self, timeout=20):
        """The dashboard drawn, past its start screen, with the device record held."""
        return wait_until(lambda: self.js(
            "return location.origin === 'sorvik://localhost' &&"
            " !!document.querySelector('.quick-card') &&"
            " !document.querySelector('.loading-screen')"), timeout)

    def open_device_panel(self):
        self.driver.click(self.driver.find_by_xpath("//button[@aria-label='Device information']"))
        return wait_until(lambda: self.js("return !!document.querySelector('.device-table')"), 5)

    def panel_text(self):
        return self.js("const p = document.querySelector('.device-panel');"
                       " return p ? p.innerText : '';")

    def status_line(self):
        return self.js("const s = document.querySelector('.status-line');"
                       " return s ? s.textContent : '';")
