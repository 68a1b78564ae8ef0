"""The page's web process ended from outside (SIGKILL, as the kernel's out-of-memory killer or a
crash ends it) while the learner studies on a platform page: the program says so on standard output,
the same page comes back in a new process with the identity on its first request, the learner
studies on, and every second of the road reaches the platform or the store once. Then the process
ends once more and the learner closes the window at once: the close goes through with the page
gone, and the seconds up to it are counted (the last stretch of the accounting).

All input is real (xdotool through the X server), as in test_learning_time."""

import json
import os
import signal
import time
import urllib.parse

from harness.road import RoadCase
from test_learning_time import BOUNDARY_S, CLICK_POINT, Learner, Piece, Stretch

HEADERS = ("X-Device-ID", "X-Device-Type", "X-Device-OS", "X-App-Version", "X-Is-Tauri-App")


def web_processes(parent):
    """The process ids of the program's web processes (the kernel keeps 15 characters of a name)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.find("(") + 1:text.rfind(")")]
        ppid = int(text[text.rfind(")") + 2:].split()[1])
        if name == "WebKitWebProces" and ppid == parent:
            found.append(int(entry))
    return found


class PageProcessTest(RoadCase):

    def end_web_process(self, client):
        """Kills the program's web processes; when, and which."""
        killed = web_processes(client.pid)
        self.assertTrue(killed, "the program has no web process")
        at = time.time()
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        return at, killed

    def test_platform_time_survives_an_ended_web_process_every_second_once(self):
        s = self.settings
        client = self.start_client()
        self.wait(lambda: self.display.active_window() == self.window, 5,
                  "the client window did not open with the focus")
        device_id = self.wait(lambda: self.home.device_id_file.read_text(encoding="utf-8"), 10,
                              "no device id")
        opened = client.js("return performance.timeOrigin") / 1000
        learner = Learner(self, client)
        at = {}

        # A while on the dashboard (sessions under 5 s are not kept), then a platform page.
        learner.active_till(opened + 7)
        at["courses"] = learner.click(".quick-card", "All Courses")
        page = learner.active_until(
            lambda: (u := client.url()).startswith(s.base_url + "/secured-courses") and u, 10,
            "All Courses did not open the platform page")
        # Where the link to the next page is on the screen: the same page comes back the same.
        link = learner.active_until(lambda: client.js(CLICK_POINT, ".site-nav a[href='/live']"), 10,
                                    "no link to the next page")
        learner.active_till(at["courses"] + 5)

        # The page's process ends; the learner goes on moving the mouse. WebKitWebDriver ends its
        # session with the page's process, so from here on the test sees the window only as the
        # learner and the platform do: the screen, the program's output and the requests.
        at["kill"], killed = self.end_web_process(client)
        line = f"Web process ended (crashed): {page}"
        learner.active_until(lambda: line in client.lines(), 10,
                             "no line on standard output for the ended process")

        # The page's own script asks the platform for its progress once it runs: the page is back.
        parts = urllib.parse.urlsplit(page)
        document = parts.path + "?" + parts.query

        def since_kill():
            return [r for r in self.platform.requests()
                    if r["answered_at_ms"] / 1000 >= at["kill"] and r["method"] == "GET"]

        back = learner.active_until(
            lambda: next((r for r in since_kill() if r["target"].startswith("/api/progress?")), None),
            15, "the page did not come back")
        at["usable"] = back["answered_at_ms"] / 1000
        self.assertTrue([pid for pid in web_processes(client.pid) if pid not in killed],
                        "no new web process")
        # The new process's first request to the platform is the page again, with the identity.
        first = since_kill()[0]
        self.assertEqual(first["target"], document)
        for name in HEADERS:
            sent = [v for n, v in first["headers"] if n.lower() == name.lower()]
            self.assertEqual(len(sent), 1, f"{name} on the page's first request after the end")
        self.assertEqual([v for n, v in first["headers"] if n.lower() == "x-device-id"],
                         [device_id])

        # Study on: a real click on the link leads to the next page, as before the end.
        learner.active_till(at["usable"] + 2)
        at["live"] = time.time()
        self.display.xdotool("mousemove", str(link[0] + learner.offset[0]),
                             str(link[1] + learner.offset[1]), "click", "1", check=True)
        learner.active_until(
            lambda: any(r["target"] == "/live" and r["answered_at_ms"] / 1000 >= at["live"] - 0.5
                        for r in self.platform.requests()),
            10, "the platform's link did not open the next page after the end")
        learner.active_till(at["live"] + 5)

        # Once more, and the learner closes the window before any new process is up.
        at["close"], _ = self.end_web_process(client)
        self.display.close_politely(self.window)
        self.wait(lambda: not client.running(), 20, "the program did not end")
        ends = [x for x in client.lines() if x.startswith("Web process ended")]

        # ----- accounting (as in test_learning_time) --------------------------------------------

        store = self.home.time_data()
        status = self.platform.status()
        self.keep("platform_status.json", json.dumps(status, indent=2))
        pending_key = None
        if (self.home.data_dir / "time_upload.json").exists():
            pending = json.loads((self.home.data_dir / "time_upload.json").read_text())
            pending_key = f'"{pending["idempotency_key"]}"'
        pieces = []
        for number, update in enumerate(self.platform.accepted_updates(device_id)):
            if pending_key and update["headers"].get("Idempotency-Key") == pending_key:
                continue
            pieces += [Piece(x, f"upload {number + 1}") for x in update["sessions"]]
        pieces += [Piece(x, "store") for x in store["sessions"]]
        pieces.sort(key=lambda p: (p.start, p.end))

        stretches = [
            Stretch("dashboard", opened, at["courses"], True),
            Stretch("platform pages, through the end of the page's process, until closed",
                    at["courses"], at["close"], True),
        ]
        expected = sum(x.seconds for x in stretches)
        recorded = sum(p.duration for p in pieces)
        tolerance = BOUNDARY_S * 2 * len(stretches)
        report = [f"dashboard opened at {opened:.3f} (times below are seconds after it)",
                  f"expected: {expected:.1f} s active, recorded: {recorded} s, "
                  f"tolerance +-{tolerance} s",
                  f"termination to a usable page again: {at['usable'] - at['kill']:.2f} s",
                  f"lines: {ends}",
                  "recorded pieces [start, end):"]
        for p in pieces:
            report.append(f"  {p.start - opened:7.0f} .. {p.end - opened:7.0f}  {p.duration:4d} s  "
                          f"{p.source}{' (open)' if p.open else ''}")
        report.append(f"moments: { {k: round(v - opened, 2) for k, v in at.items()} }")
        report = "\n".join(report)
        self.keep("accounting.txt", report + "\n")
        print(report)

        self.assertEqual(len(ends), 2, report)
        self.assertTrue(self.platform.accepted_updates(device_id),
                        "nothing reached the platform\n" + report)
        overlaps = [f"{a.source} [{a.start}, {a.end}) and {b.source} [{b.start}, {b.end})"
                    for a, b in zip(pieces, pieces[1:]) if b.start < a.end]
        self.assertEqual(overlaps, [], "seconds counted twice\n" + report)
        self.assertLessEqual(abs(recorded - expected), tolerance, report)
        for x in stretches:
            within = sum(p.within(x.start, x.end) for p in pieces)
            self.assertLessEqual(abs(within - x.seconds), 2 * BOUNDARY_S,
                                 f"{x.name}: {within:.1f} s recorded of {x.seconds:.1f}\n" + report)
