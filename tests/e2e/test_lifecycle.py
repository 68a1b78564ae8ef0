"""The ends of a run: a polite close saves the running session and ends the process at once; a
second start brings the running window to the front; an idle learner's session ends by itself."""

import time
import unittest

from harness.client import WINDOW_TITLE
from harness.road import RoadCase
from harness.waiting import wait_until

BULK = "/tauri/bulk-time-update"


class LifecycleTest(RoadCase):

    def setUp(self):
        super().setUp()
        # Nothing leaves the store through a sync in these tests.
        self.platform.control(path=BULK, status=500)

    def test_close_saves_the_running_session_and_ends_the_process(self):
        device_id = "e2e-close-device"
        now = int(time.time())
        earlier = [{"start_time": now - 900, "end_time": now - 860, "duration": 40}]
        client = self.start_client(device_id=device_id, time_data={
            "device_id": device_id, "sessions": earlier, "last_sync": now - 1000,
            "total_unsync_time": 40})
        time.sleep(7)  # a session long enough to be saved

        asked = time.monotonic()
        self.display.close_politely(self.window)
        self.assertTrue(wait_until(lambda: not client.running(), 5), "the program did not end")
        took = time.monotonic() - asked
        print(f"Alt+F4 sent to process end: {took * 1000:.0f} ms")
        # The program itself needs its 500 ms closing wait and a moment to end; the bound leaves
        # room for delivering the key on a busy machine (how fast is for the benchmarks).
        self.assertGreaterEqual(took, 0.5)
        self.assertLess(took, 3.0)

        record = self.home.time_data()
        self.assertIn(earlier[0], record["sessions"])
        last = record["sessions"][-1]
        self.assertIsNotNone(last["end_time"], "the running session was not saved as ended")
        self.assertGreaterEqual(last["end_time"], int(time.time()) - 3)
        self.assertGreaterEqual(last["duration"], 5)
        self.assertEqual(record["total_unsync_time"],
                         sum(x["duration"] for x in record["sessions"]))

    def test_close_with_uploads_stuck_ends_within_the_request_limit(self):
        device_id = "e2e-stuck-close-device"
        now = int(time.time())
        record = {"device_id": device_id, "last_sync": now - 1000, "total_unsync_time": 40,
                  "sessions": [{"start_time": now - 900, "end_time": now - 860, "duration": 40}]}
        # Silent from the start: the dashboard's own sync check may upload before the test does,
        # and an answered upload would leave nothing stuck (seen on a busy machine).
        self.platform.control(reset=True)
        self.platform.control(path=BULK, never_answer=True)
        client = self.start_client(device_id=device_id, time_data=record)
        # Five syncs, none awaited: one goes out and is never answered, the others wait behind it.
        client.js("for (let i = 0; i < 5; i++)"
                  " window.sorvik.invoke('sync_time_data', {timeData: arguments[0]}).catch(() => {});",
                  record)
        self.wait(lambda: self.platform.device(device_id), 10,
                  "no upload reached the silent platform")

        asked = time.monotonic()
        self.display.close_politely(self.window)
        bound = self.settings.http_timeout + 5
        # Waited for longer than the bound, so that a slow end is measured rather than cut off.
        wait_until(lambda: not client.running(), bound * 4)
        took = time.monotonic() - asked
        print(f"close with stuck uploads to process end: {took * 1000:.0f} ms "
              f"(request limit {self.settings.http_timeout} s)")
        self.assertLess(took, bound, "the program outlived its window")
        # The unanswered upload stays written down, to be sent again under its key.
        self.assertTrue((self.home.data_dir / "time_upload.json").exists())

    def test_second_start_brings_the_running_window_to_the_front(self):
        client = self.start_client()
        self.decoy.take_focus()
        self.assertTrue(wait_until(lambda: self.display.active_window() == self.decoy.window, 5))

        second = client.second_start()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(self.display.windows_named(WINDOW_TITLE), [self.window])
        self.assertTrue(wait_until(lambda: self.display.active_window() == self.window, 5),
                        "the running window did not come to the front")
        self.assertTrue(client.running())
        self.assertNotIn("Device Info: ", second.stdout.decode())

    def test_an_idle_session_ends_after_the_inactivity_timeout(self):
        client = self.start_client(device_id="e2e-idle-device")
        s = self.settings
        # The click that opens the panel is the learner's last input.
        self.assertTrue(client.open_device_panel())
        last_input = time.time()
        ended = self.wait(lambda: next((x for x in self.home.time_data()["sessions"]
                                        if x["end_time"] is not None), None),
                          s.inactivity + s.save + 5, "the idle session did not end")
        # Dated at the timeout after the last input, not when the page noticed.
        self.assertLessEqual(abs(ended["end_time"] - (last_input + s.inactivity)), 1.5)
        record = self.home.time_data()
        self.assertTrue(self.stays(lambda: self.home.time_data() == record, s.save * 2),
                        "an idle page kept saving")
        self.assertIn("Inactive", client.panel_text())

if __name__ == "__main__":
    unittest.main()
