"""What the client puts on the wire, byte for byte: the heartbeat (only while the learner is
active in the focused window) and the bulk time update, with their standard-output lines."""

import json
import re
import time
import unittest

from harness.road import RoadCase

DEVICE_HEADERS = ["X-Device-ID", "X-Device-Type", "X-Device-OS", "X-App-Version",
                  "X-Is-Tauri-App", "Content-Type"]
# What the HTTP library adds by itself; everything else must be the device header set.
TRANSPORT_HEADERS = {"host", "accept", "content-length"}


class WireTest(RoadCase):
    raw_platform = True

    def setUp(self):
        super().setUp()
        self.platform.requests.clear()
        self.platform.answers.clear()

    def os_label(self, client):
        # The record is printed once the first page has been drawn, which a busy machine may
        # take a moment longer to do than to report the dashboard shown.
        found = self.wait(lambda: re.search(r'os: "(.*)", app_version', client.stdout()), 10,
                          "no Device Info line")
        return found.group(1)

    def device_headers(self, request):
        return [(n, v) for n, v in request.headers if n.lower() not in TRANSPORT_HEADERS]

    def expected_headers(self, device_id, os_label):
        return list(zip(DEVICE_HEADERS, [device_id, "desktop", os_label, "1.0.0", "true",
                                         "application/json"]))

    def test_heartbeat_only_while_active_and_focused(self):
        device_id = "e2e-heartbeat-device"
        client = self.start_client(device_id=device_id)
        os_label = self.os_label(client)
        s = self.settings
        beats = lambda: self.platform.received("/tauri/heartbeat")  # noqa: E731

        sent = self.wait(lambda: len(beats()) >= 2 and beats(), s.heartbeat * 3 + 5,
                         "no heartbeats while focused")
        for beat in sent:
            self.assertEqual(self.device_headers(beat), self.expected_headers(device_id, os_label))
            match = re.fullmatch(r'\{"device_id":"e2e-heartbeat-device","timestamp":(\d+)\}',
                                 beat.body)
            self.assertTrue(match, beat.body)
            stamp = int(match.group(1))
            self.assertEqual(stamp % 1000, 0)
            self.assertLessEqual(abs(stamp / 1000 - beat.at), 2)
        gaps = [b.at - a.at for a, b in zip(sent, sent[1:])]
        self.assertTrue(all(g >= s.heartbeat - 0.2 for g in gaps), gaps)
        lines = client.lines()
        first = lines.index(f"Sending heartbeat for device: {device_id}")
        self.assertEqual(lines[first + 1], 'Heartbeat successful: {"status":"ok"}')

        # A refused heartbeat: the failure line and the error line, and the loop goes on.
        self.platform.answer("/tauri/heartbeat", 500, "oops")
        self.wait(lambda: "Heartbeat failed with status 500 Internal Server Error: oops"
                  in client.lines(), s.heartbeat * 2 + 3, "no failure line")
        lines = client.lines()
        at = lines.index("Heartbeat failed with status 500 Internal Server Error: oops")
        self.assertEqual(lines[at - 1], f"Sending heartbeat for device: {device_id}")
        self.assertEqual(lines[at + 1],
                         "Heartbeat error: Heartbeat failed with status: 500 Internal Server Error")

        # Focus lost: no request and no line for several cycles (one may be under way).
        self.blur()
        time.sleep(s.heartbeat + 0.5)
        heartbeat_lines = lambda: [l for l in client.lines() if "eartbeat" in l]  # noqa: E731
        count, printed = len(beats()), len(heartbeat_lines())
        self.assertTrue(self.stays(lambda: len(beats()) == count and
                                   len(heartbeat_lines()) == printed, s.heartbeat * 3),
                        "a heartbeat went out while the window had no focus")

        # Focus back: the heartbeats resume.
        self.focus()
        self.wait(lambda: len(beats()) > count, s.heartbeat * 2 + 3, "heartbeats did not resume")

    def test_bulk_update_body_headers_and_cleared_store(self):
        device_id = "e2e-sync-device"
        now = int(time.time())
        sessions = [{"start_time": now - 500, "end_time": now - 470, "duration": 30},
                    {"start_time": now - 400, "end_time": None, "duration": 12}]
        # The stored record names another device: the body must carry the device's own id, and
        # the cleared record keeps the stored one.
        client = self.start_client(device_id=device_id, time_data={
            "device_id": "id-from-an-older-store", "sessions": sessions,
            "last_sync": now - 600, "total_unsync_time": 42})
        os_label = self.os_label(client)
        s = self.settings

        update = self.wait(lambda: self.platform.received("/tauri/bulk-time-update"),
                           s.sync_check * 2 + 5, "no time update")[0]
        # The device header set, then one header naming this upload so that a retry of the same
        # bytes can be told from new time: a quoted version-4 UUID.
        headers = self.device_headers(update)
        self.assertEqual(headers[:-1], self.expected_headers(device_id, os_label))
        self.assertEqual(headers[-1][0], "Idempotency-Key")
        self.assertRegex(headers[-1][1],
                         r'^"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"$')
        body = json.loads(update.body)
        # Compact, keys in ascending order at every level.
        self.assertEqual(update.body, json.dumps(body, separators=(",", ":"), sort_keys=True))
        self.assertEqual(list(body), ["device_id", "last_sync", "sessions", "total_time"])
        self.assertEqual(body["device_id"], device_id)
        self.assertEqual(body["last_sync"], now - 600)
        self.assertEqual(body["sessions"][:2], sessions)
        self.assertEqual(body["total_time"], sum(x["duration"] for x in body["sessions"]))
        self.assertIn(f"Syncing {body['total_time']} seconds of time data", client.lines())
        self.wait(lambda: "Bulk time update successful" in client.lines(), 5, "no success line")

        cleared = self.wait(lambda: (d := self.home.time_data()) and d["last_sync"] >= now and d,
                            5, "the store was not rewritten")
        self.assertEqual(cleared["device_id"], "id-from-an-older-store")
        for sent in body["sessions"]:
            self.assertNotIn(sent, cleared["sessions"])


if __name__ == "__main__":
    unittest.main()
