"""Learning time along the whole road, accounted to the second: the dashboard, two platform pages
(recorded by the program itself, since the dashboard's recorder is gone while they are shown), back
to the dashboard, an upload the platform is slow to answer with the dashboard reloaded while it
waits, an idle stretch, a stretch in another window, a sync after which "Your learning time" shows
what the platform accepted, and a polite close. Every second the learner
spent in the focused window, active within the inactivity timeout, must end up on the platform or
in the store, and none of them twice.

All input is real: xdotool's pointer moves, clicks and keys reach the window through the X server
as a mouse and a keyboard would, so both the program and the dashboard see them as the learner's."""

import json
import math
import time
import unittest
import urllib.parse

from harness.road import RoadCase

BULK = "/tauri/bulk-time-update"
# Longer than the dashboard waits for its save when it is left, shorter than the request limit:
# the upload is slow, yet answered, so nothing has to be sent again.
SLOW_UPLOAD_MS = 2500
# A recorded session may begin or end this far from the learner's moment: whole seconds, and the
# hand-over between the dashboard's recorder and the program's (a page load in between).
BOUNDARY_S = 2
# Where the learner's pointer wanders between clicks: an empty part of every page, well away from
# the decoy window, so that taking the focus away never moves the pointer across a window edge.
REST_POINT = (1500, 560)

# The middle of the first element matching the selector (and holding the text), in the page's
# coordinates, provided that a click there lands on it. Only once the page has loaded: WebKit
# answers a layout question asked while a style sheet is still on its way with the page's layout
# without it, and a point read then misses the element once the sheet applies.
CLICK_POINT = """
const [css, text] = arguments;
if (document.readyState !== 'complete') return null;
const el = [...document.querySelectorAll(css)].find((e) => !text || e.textContent.includes(text));
if (!el) return null;
const r = el.getBoundingClientRect();
const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);
const hit = document.elementFromPoint(x, y);
return hit && el.contains(hit) ? [x, y] : null;
"""

# Where the page's (0, 0) is on the screen, from the pointer's next move (reading moves nothing).
WATCH_POINTER = """
window.__e2eOrigin = null;
document.addEventListener('mousemove', (e) => {
  window.__e2eOrigin = [e.screenX - e.clientX, e.screenY - e.clientY];
}, { capture: true, passive: true });
"""

# The last row of "Your learning time": today, its seconds on the platform, those waiting.
TODAY_ROW = ("const row = document.querySelector('.learning-time tbody tr:last-child');"
             " return row && [...row.children].map((cell) => cell.textContent);")


def learning_duration(seconds):
    """Seconds as the dashboard's "Your learning time" writes them."""
    h, m = seconds // 3600, seconds % 3600 // 60
    return f"{h}h {m:02d}m" if h else f"{m}m" if m else f"{seconds}s"


def accepted_by_day(updates):
    """What the platform accepted, once per upload key, by the local day of each session's start."""
    days, keys = {}, set()
    for update in updates:
        key = update["headers"].get("Idempotency-Key")
        if not 200 <= update["status"] <= 299 or key in keys:
            continue
        keys.add(key)
        for session in update["sessions"]:
            day = time.strftime("%Y-%m-%d", time.localtime(session["start_time"]))
            days[day] = days.get(day, 0) + session["duration"]
    return days


DASHBOARD_SHOWN = ("return location.origin === 'sorvik://localhost' &&"
                   " !!document.querySelector('.quick-card') &&"
                   " !document.querySelector('.loading-screen') && performance.timeOrigin / 1000")


class Learner:
    """The learner's hand on the client window: pointer moves, now and then a key, clicks on what
    the page shows. Remembers when it last did anything."""

    def __init__(self, test, client):
        self.test, self.client, self.display = test, client, test.display
        self.last_input = None
        self._step = 0
        self.offset = self._find_page_origin()

    def _find_page_origin(self):
        """Where the page's (0, 0) is on the screen: the window manager's frame sits above it."""
        self.client.js(WATCH_POINTER)

        def seen():
            self.nudge()
            return self.client.js("return window.__e2eOrigin")

        return self.test.wait(seen, 5, "the page saw no pointer move")

    def nudge(self):
        """A small pointer move over an empty part of the page; every sixth, a key as well."""
        x, y = REST_POINT[0] + (self._step % 2) * 7, REST_POINT[1] + (self._step % 3) * 5
        args = ["mousemove", str(x), str(y)]
        if self._step % 6 == 5:
            args += ["key", "a"]
        self.display.xdotool(*args, check=True)
        self.last_input = time.time()
        self._step += 1

    def active_until(self, probe, timeout, message):
        """Keeps busy until probe() holds; its value. Fails the test after `timeout` seconds."""
        deadline = time.time() + timeout
        while True:
            self.nudge()
            try:
                value = probe()
            except Exception:  # noqa: BLE001 - a page in the middle of loading answers nothing
                value = None
            if value:
                return value
            if time.time() >= deadline:
                self.test.fail(message)
            time.sleep(0.4)

    def active_till(self, moment):
        """Keeps busy until the clock reaches `moment`."""
        while time.time() < moment:
            self.nudge()
            time.sleep(min(0.4, max(0.0, moment - time.time())))

    def click(self, css, text=None):
        """A real click on what the page shows; the moment it was given."""
        x, y = self.active_until(lambda: self.client.js(CLICK_POINT, css, text), 10,
                                 f"nothing to click: {css} {text or ''}")
        at = time.time()
        self.display.xdotool("mousemove", str(x + self.offset[0]), str(y + self.offset[1]),
                             "click", "1", check=True)
        self.last_input = time.time()
        return at


class Piece:
    """One recorded entry, as the seconds [start, start + duration)."""

    def __init__(self, entry, source):
        self.start, self.duration, self.source = entry["start_time"], entry["duration"], source
        self.end = self.start + self.duration
        self.open = entry.get("end_time") is None

    def within(self, a, b):
        return max(0.0, min(self.end, b) - max(self.start, a))


class Stretch:
    def __init__(self, name, start, end, active):
        self.name, self.start, self.end, self.active = name, start, end, active

    @property
    def seconds(self):
        return self.end - self.start


class LearningTimeTest(RoadCase):

    def test_every_active_second_once_through_a_slow_upload_and_a_reload(self):
        s = self.settings
        client = self.start_client()
        self.wait(lambda: self.display.active_window() == self.window, 5,
                  "the client window did not open with the focus")
        device_id = self.wait(lambda: self.home.device_id_file.read_text(encoding="utf-8"), 10,
                              "no device id")
        # The window opens focused, and coming to the window is the learner's doing: the time
        # counts from the dashboard's first moment.
        opened = client.js("return performance.timeOrigin") / 1000
        learner = Learner(self, client)
        at = {}

        # The dashboard.
        learner.active_till(opened + 15)
        at["courses"] = learner.click(".quick-card", "All Courses")
        learner.active_until(lambda: client.url().startswith(s.base_url + "/secured-courses"), 10,
                             "All Courses did not open the platform page")

        # Two platform pages: the program records these.
        learner.active_till(at["courses"] + 16)
        at["live"] = learner.click(".site-nav a[href='/live']")
        learner.active_until(lambda: urllib.parse.urlsplit(client.url()).path == "/live", 10,
                             "the platform's link did not open the second page")
        learner.active_till(at["live"] + 6)

        # The platform turns slow; back on the dashboard, the page is reloaded while one of its
        # uploads waits for the answer. The dashboard is shown long enough first that its session
        # is one worth keeping.
        self.platform.control(path=BULK, delay_ms=SLOW_UPLOAD_MS)
        at["back"] = learner.click("#back-to-dashboard")
        learner.active_until(lambda: client.js(DASHBOARD_SHOWN), 20,
                             "the dashboard did not come back")

        def upload_waiting():
            now = time.time()
            if now < at["back"] + 6:
                return None
            updates = self.platform.device(device_id)["bulk_updates"]
            return next((u for u in reversed(updates)
                         if u["received_at_ms"] / 1000 + SLOW_UPLOAD_MS / 1000 > now + 0.5), None)

        held = learner.active_until(upload_waiting, 30, "the dashboard sent no upload")
        at["reload"] = time.time()
        client.js("location.reload()")
        answered = held["received_at_ms"] / 1000 + SLOW_UPLOAD_MS / 1000
        learner.active_until(lambda: (t := client.js(DASHBOARD_SHOWN)) and t > at["reload"], 20,
                             "the reloaded dashboard did not show")
        learner.active_till(at["reload"] + 8)
        self.platform.control(path=BULK, delay_ms=0)
        learner.active_till(at["reload"] + 11)
        at["last input"] = learner.last_input

        # Idle well past the timeout (long enough that a session outliving it would show), then
        # busy again, then another window, then back and close.
        time.sleep(s.inactivity + 10)
        learner.nudge()
        at["resume"] = learner.last_input
        learner.active_till(at["resume"] + 7)
        at["blur"] = time.time()
        self.blur()
        self.wait(lambda: self.display.active_window() == self.decoy.window, 5,
                  "the decoy did not take the focus")
        time.sleep(10)
        at["refocus"] = time.time()
        self.focus()
        learner.active_till(at["refocus"] + 7)

        # The learner syncs from the device panel and sees what counted in "Your learning time":
        # the local history holds exactly what the platform accepted, and the chart shows it.
        learner.click("button[aria-label='Device information']")
        learner.click(".device-panel button", "Sync Time Now")
        history_file = self.home.data_dir / "learning_history.json"

        def chart_shows_the_platform():
            today = time.strftime("%Y-%m-%d")
            accepted = accepted_by_day(self.platform.device(device_id)["bulk_updates"])
            history = json.loads(history_file.read_text()) if history_file.exists() else None
            row = client.js(TODAY_ROW)
            kept = history and {d["date"]: d["seconds"] for d in history["days"]}
            if kept == accepted and row and row[:2] == [today, learning_duration(accepted.get(today, 0))]:
                return row
            return None

        learner.active_until(chart_shows_the_platform, 20,
                             "the chart did not show what the platform accepted")
        at["chart"] = time.time()
        learner.active_till(at["chart"] + 2)
        at["close"] = time.time()
        self.display.close_politely(self.window)
        # A bound for the road to go on, not a measure of how fast (a busy machine is slow here).
        self.wait(lambda: not client.running(), 20, "the program did not end")

        # ----- accounting ---------------------------------------------------------------------

        store = self.home.time_data()
        status = self.platform.status()
        device = status["devices"][device_id]
        self.keep("platform_status.json", json.dumps(status, indent=2))
        pending_key = None
        if (self.home.data_dir / "time_upload.json").exists():
            pending = json.loads((self.home.data_dir / "time_upload.json").read_text())
            pending_key = f'"{pending["idempotency_key"]}"'

        pieces = []
        for number, update in enumerate(u for u in device["bulk_updates"]
                                        if 200 <= u["status"] <= 299):
            # An upload whose answer the program never saw before it ended is still in the store
            # and goes again under its key, which the platform drops: its seconds count from the
            # store.
            if pending_key and update["headers"].get("Idempotency-Key") == pending_key:
                continue
            pieces += [Piece(x, f"upload {number + 1}") for x in update["sessions"]]
        pieces += [Piece(x, "store") for x in store["sessions"]]
        pieces.sort(key=lambda p: (p.start, p.end))

        timeout = s.inactivity
        stretches = [
            Stretch("dashboard", opened, at["courses"], True),
            Stretch("platform pages (All Courses, then Live classes)", at["courses"], at["back"],
                    True),
            Stretch("dashboard, until reloaded during the slow upload", at["back"], at["reload"],
                    True),
            Stretch("reloaded dashboard, up to last input + timeout", at["reload"],
                    at["last input"] + timeout, True),
            Stretch("idle past the timeout", at["last input"] + timeout, at["resume"], False),
            Stretch("dashboard, busy again", at["resume"], at["blur"], True),
            Stretch("another window has the focus", at["blur"], at["refocus"], False),
            Stretch("focus back, until closed", at["refocus"], at["close"], True),
        ]
        active = [x for x in stretches if x.active]
        expected = sum(x.seconds for x in active)
        recorded = sum(p.duration for p in pieces)
        # Each active stretch is one recorded session; each session has two boundaries.
        boundaries = 2 * len(active)
        tolerance = BOUNDARY_S * boundaries

        report = [f"dashboard opened at {opened:.3f} (times below are seconds after it)",
                  f"expected: {expected:.1f} s active, recorded: {recorded} s, "
                  f"{boundaries} boundaries -> tolerance +-{tolerance} s",
                  "stretches (expected -> recorded within):"]
        for x in stretches:
            report.append(f"  {x.start - opened:7.2f} .. {x.end - opened:7.2f}  "
                          f"{'active' if x.active else 'quiet '} {x.seconds:6.2f} -> "
                          f"{sum(p.within(x.start, x.end) for p in pieces):6.2f}  {x.name}")
        report.append("recorded pieces [start, end):")
        for p in pieces:
            report.append(f"  {p.start - opened:7.0f} .. {p.end - opened:7.0f}  {p.duration:4d} s  "
                          f"{p.source}{' (open)' if p.open else ''}  [{p.start}, {p.end})")
        report.append(f"moments: { {k: round(v - opened, 2) for k, v in at.items()} }")
        report.append(f"held upload received {held['received_at_ms'] / 1000 - opened:.2f}, "
                      f"answered {answered - opened:.2f}")
        report.append(f"duplicates counted by the platform: {device['duplicate_count']}, "
                      f"upload still unanswered at the end: {pending_key is not None}")
        report = "\n".join(report)
        self.keep("accounting.txt", report + "\n")
        print(report)

        # The scenario happened as meant: the reload came while the platform held the upload.
        self.assertLess(at["reload"], answered, report)

        # (a) No second twice.
        overlaps = [f"{a.source} [{a.start}, {a.end}) and {b.source} [{b.start}, {b.end})"
                    for a, b in zip(pieces, pieces[1:]) if b.start < a.end]
        self.assertEqual(overlaps, [], "seconds counted twice\n" + report)

        # (b) Every active second, as a whole and stretch by stretch (each with its two ends).
        self.assertLessEqual(abs(recorded - expected), tolerance, report)
        for x in stretches:
            within = sum(p.within(x.start, x.end) for p in pieces)
            if x.active:
                self.assertLessEqual(abs(within - x.seconds), 2 * BOUNDARY_S,
                                     f"{x.name}: {within:.1f} s recorded of {x.seconds:.1f}\n"
                                     + report)
            else:
                self.assertLessEqual(within, 2 * BOUNDARY_S,
                                     f"{x.name}: {within:.1f} s recorded\n" + report)

        # (c) The platform pages' time is a session of its own, begun after the dashboard was left.
        self.assertTrue(any(math.floor(at["courses"]) <= p.start < at["back"] for p in pieces),
                        "no session on the platform pages\n" + report)

        # (d) Only an upload whose answer never came is sent again; the slow one was answered.
        gave_up = sum(1 for line in client.lines() if line.startswith("Failed to sync time data: "))
        self.assertLessEqual(device["duplicate_count"], gave_up, report)


if __name__ == "__main__":
    unittest.main()
