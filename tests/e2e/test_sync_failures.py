"""The platform refuses the upload, then never answers: the client keeps every session, the
dashboard says the sync failed, and the next sync that gets through uploads exactly once."""

import time
import unittest

from harness.road import RoadCase

BULK = "/tauri/bulk-time-update"


def seconds_of(sessions):
    """Each second of the sessions, as often as it is counted."""
    return sorted(t for x in sessions for t in range(x["start_time"],
                                                      x["start_time"] + x["duration"]))
FAILED = "⚠️ Sync failed, will retry later"


class SyncFailureTest(RoadCase):

    def test_refused_then_unanswered_then_accepted_once(self):
        device_id = "e2e-retry-device"
        now = int(time.time())
        earlier = [{"start_time": now - 900, "end_time": now - 860, "duration": 40},
                   {"start_time": now - 700, "end_time": now - 680, "duration": 20}]
        self.platform.control(path=BULK, status=500)
        client = self.start_client(device_id=device_id, time_data={
            "device_id": device_id, "sessions": earlier, "last_sync": now - 1000,
            "total_unsync_time": 60})
        s = self.settings
        self.assertTrue(client.open_device_panel())

        def kept_everything():
            data = self.home.time_data()
            return (all(x in data["sessions"] for x in earlier) and
                    data["total_unsync_time"] == sum(x["duration"] for x in data["sessions"]))

        # 500: the upload is refused, the page says so, the store keeps every session.
        self.wait(lambda: client.status_line() == FAILED, s.sync_check * 2 + 5,
                  "the page did not report the refused sync")
        refused = self.platform.device(device_id)["bulk_updates"]
        self.assertEqual([u["status"] for u in refused][:1], [500])
        self.assertIn("Failed to sync time data: Bulk update failed with status 500 Internal "
                      "Server Error: Simulated failure: 500 Internal Server Error", client.lines())
        self.assertTrue(kept_everything())
        self.assertEqual(self.platform.accepted_updates(device_id), [])

        # No answer at all: the client gives up after its request limit, keeps everything.
        self.platform.control(reset=True)
        self.platform.control(path=BULK, never_answer=True)
        failures = sum(1 for l in client.lines() if l.startswith("Failed to sync time data: "))
        self.wait(lambda: self.platform.device(device_id), s.sync_check * 2 + 5,
                  "no upload reached the silent platform")
        self.wait(lambda: sum(1 for l in client.lines()
                              if l.startswith("Failed to sync time data: ")) > failures,
                  s.http_timeout + 5, "the unanswered upload was not given up")
        # The page's own attempt may still be waiting for its turn behind an upload in flight
        # (at most two request limits) before its own request limit runs out.
        self.wait(lambda: client.status_line() == FAILED, s.sync_check + 3 * s.http_timeout + 3,
                  "the page did not report the unanswered sync")
        self.assertTrue(kept_everything())

        # The learner leaves the window: the running session ends and is stored; the store is
        # then what must reach the platform, once.
        self.blur()
        self.wait(lambda: all(x["end_time"] is not None for x in self.home.time_data()["sessions"]),
                  5, "the running session was not ended")
        self.assertTrue(kept_everything())
        recorded = self.home.time_data()
        # A held upload may still be under way; the reset answers it (503) and forgets the rules.
        self.platform.control(reset=True)
        # The unanswered upload goes first, byte for byte under its key (the server might have
        # kept it); what the store gained since follows in an upload of its own.
        total = recorded["total_unsync_time"]
        accepted = self.wait(
            lambda: (u := self.platform.accepted_updates(device_id))
            and sum(x["total_time"] for x in u) >= total and u,
            s.sync_check * 2 + s.http_timeout * 2 + 5, "the time did not get through")
        self.assertEqual(sum(x["total_time"] for x in accepted), total)
        self.assertEqual(seconds_of(x for u in accepted for x in u["sessions"]),
                         seconds_of(recorded["sessions"]))
        self.assertEqual(self.platform.device(device_id)["total_time"], total)
        cleared = self.wait(lambda: (d := self.home.time_data())["sessions"] == [] and d, 5,
                            "the store was not cleared")
        self.assertEqual(cleared["total_unsync_time"], 0)
        self.assertGreaterEqual(cleared["last_sync"], now)
        self.wait(lambda: client.status_line() == "✅ Synced 0h 1m successfully", 5,
                  "the page did not report the sync")

        # No second upload of the same time.
        self.assertTrue(self.stays(
            lambda: len(self.platform.accepted_updates(device_id)) == len(accepted),
            s.sync_check * 2 + 1), "the time was uploaded twice")
        self.assertEqual(self.platform.device(device_id)["total_time"],
                         recorded["total_unsync_time"])


if __name__ == "__main__":
    unittest.main()
