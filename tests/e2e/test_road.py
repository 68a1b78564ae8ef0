"""The learner's road through the real program: start, a platform page with the identity handed
over, back to the dashboard, sessions saved on focus loss and on the periodic save, the sync."""

import base64
import datetime
import json
import re
import time
import unittest
import urllib.parse

from harness.road import RoadCase

IDENTITY_KEYS = ("tauri_device_id", "tauri_device_type", "tauri_device_os", "tauri_app_version")
FORM_FIELDS = ("device_id", "device_type", "device_os", "app_version", "is_tauri_app")
HEADERS = ("X-Device-ID", "X-Device-Type", "X-Device-OS", "X-App-Version", "X-Is-Tauri-App")
EXTENSION = "lib/sorvik/web-extensions/libsorvik_request_identity.so"
# A line of the log file: its UTC time and the text of the line on standard output.
STAMPED = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (.*)")

PAGE_IDENTITY = """
const fields = %s;
return {
  storage: Object.fromEntries(['tauri_device_info', 'tauri_device_id', 'tauri_device_type',
      'tauri_device_os', 'tauri_app_version', 'is_tauri_app']
      .map((k) => [k, sessionStorage.getItem(k)])),
  cookies: document.cookie,
  forms: [...document.forms].map((f) => Object.fromEntries(
      fields.map((n) => [n, f.querySelector(`input[name="${n}"]`)?.value ?? null]))),
  marked: document.documentElement.getAttribute('data-device-id'),
  origin: location.origin,
};
""" % json.dumps(FORM_FIELDS)

PAGE_REQUESTS = """
const done = arguments[arguments.length - 1];
const viaXhr = new Promise((resolve) => {
  const xhr = new XMLHttpRequest();
  xhr.open('GET', '/api/progress?page=e2e-xhr');
  xhr.onload = () => resolve(JSON.parse(xhr.responseText).headers);
  xhr.onerror = () => resolve('xhr failed');
  xhr.send();
});
const viaFetch = fetch('/api/progress?page=e2e-fetch').then((r) => r.json()).then((j) => j.headers);
Promise.all([viaFetch, viaXhr]).then(done, (e) => done(String(e)));
"""


def device_record(line):
    match = re.fullmatch(r'Device Info: DeviceInfo \{ device_id: "(.*)", device_type: "(.*)", '
                         r'os: "(.*)", app_version: "(.*)" \}', line)
    return match and dict(zip(("device_id", "device_type", "os", "app_version"), match.groups()))


class RoadTest(RoadCase):

    def test_start_platform_page_and_back(self):
        # The program as the package installs it: its web process extension where the package
        # puts it, found from the program's own folder, and no build tree next to it.
        installed = self.installed_program()
        self.assertTrue((installed / EXTENSION).is_file(), EXTENSION)
        self.assertFalse((installed / "bin" / "web-extensions").exists())
        client = self.start_client(program=str(installed / "bin" / "sorvik"))

        # Start: the device line, the id kept in its file, the record in the device panel.
        lines = self.wait(lambda: [l for l in client.lines() if l.startswith("Device Info: ")],
                          10, "no Device Info line")
        self.assertEqual(len(lines), 1, lines)
        device = device_record(lines[0])
        self.assertTrue(device, lines[0])
        self.assertEqual(self.home.device_id_file.read_text(encoding="utf-8"),
                         device["device_id"])
        self.assertEqual((device["device_type"], device["app_version"]), ("desktop", "1.0.0"))
        self.assertTrue(client.open_device_panel(), "the device panel shows no record")
        panel = client.panel_text()
        for shown in (device["device_id"], "Desktop", device["os"], "1.0.0"):
            self.assertIn(shown, panel)
        client.js("document.querySelector('.panel-close').click()")

        # "All Courses" opens the platform page with the identity in its address.
        opened_ms = time.time() * 1000
        client.driver.click(client.driver.find_by_xpath(
            "//*[contains(@class, 'quick-card')][.//*[normalize-space(.)='All Courses']]"))
        url = self.wait(lambda: (u := client.url()).startswith(self.settings.base_url) and u,
                        10, "the platform page did not open")
        parts = urllib.parse.urlsplit(url)
        self.assertEqual(parts.path, "/secured-courses")
        query = urllib.parse.parse_qsl(parts.query)
        self.assertEqual([k for k, _ in query],
                         ["app", "token", "device_id", "device_type", "app_signature"])
        values = dict(query)
        self.assertEqual(values["app"], "true")
        self.assertLess(abs(int(values["token"]) - opened_ms), 10_000)
        self.assertEqual((values["device_id"], values["device_type"]),
                         (device["device_id"], "desktop"))
        suffix = self.settings.signature_suffix
        self.assertEqual(values["app_signature"],
                         base64.b64encode((device["device_id"] + suffix).encode()).decode())

        # Every request to the platform carried each of the five headers once, from the document
        # request on: the stylesheet, the script, the image, and the page's own request at load,
        # before any re-injection could have run.
        log = self.wait(lambda: (r := self.platform.requests()) and
                        any(x["target"].startswith("/api/progress?") for x in r) and r,
                        10, "the page's request at load never arrived")
        self.keep("platform-requests.json", json.dumps(log, indent=2))
        targets = [x["target"] for x in log]
        document = parts.path + "?" + parts.query
        for target in (document, "/assets/site.css", "/assets/page.js", "/assets/favicon.svg"):
            self.assertIn(target, targets)
        expected = dict(zip(HEADERS, [device["device_id"], device["device_type"], device["os"],
                                      device["app_version"], "true"]))
        for request in log:
            for name, value in expected.items():
                sent = [v for n, v in request["headers"] if n.lower() == name.lower()]
                self.assertEqual(sent, [value], f'{name} on {request["method"]} {request["target"]}')

        # Within the re-injection interval the page holds the identity everywhere.
        identity = self.wait(
            lambda: (s := client.js(PAGE_IDENTITY))["origin"] == self.settings.base_url and
            s["marked"] == device["device_id"] and s,
            self.settings.reinject * 2 + 3, "the identity never reached the platform page")
        storage = identity["storage"]
        self.assertEqual(json.loads(storage["tauri_device_info"]), device)
        self.assertEqual([storage[k] for k in IDENTITY_KEYS],
                         [device[k] for k in ("device_id", "device_type", "os", "app_version")])
        self.assertEqual(storage["is_tauri_app"], "true")
        cookies = dict(c.split("=", 1) for c in identity["cookies"].split("; "))
        self.assertEqual([cookies.get(k) for k in IDENTITY_KEYS] + [cookies.get("is_tauri_app")],
                         [device["device_id"], device["device_type"], device["os"],
                          device["app_version"], "true"])
        self.assertTrue(identity["forms"], "the page has no form")
        expected_fields = [device["device_id"], device["device_type"], device["os"],
                           device["app_version"], "true"]
        for form in identity["forms"]:
            self.assertEqual([form[n] for n in FORM_FIELDS], expected_fields)

        # The page's own fetch and XHR carry the five headers, as the platform received them.
        expected_headers = dict(zip(HEADERS, expected_fields))
        seen = client.js_async(PAGE_REQUESTS)
        self.assertEqual(seen, [expected_headers, expected_headers])

        # A submitted form reaches the platform with the hidden fields and the cookies.
        client.js("document.getElementById('search-form').submit()")
        received = self.wait(lambda: "/search" in client.url() and client.js(
            "return [...document.querySelectorAll('tr')].map((r) =>"
            " [r.querySelector('th')?.textContent, r.querySelector('td')?.textContent])"),
            10, "no form result page")
        for pair in list(zip(FORM_FIELDS, expected_fields)) + list(
                zip(IDENTITY_KEYS + ("is_tauri_app",), expected_fields)):
            self.assertIn(list(pair), received)

        # Back to the dashboard through the absolute return address.
        client.js("document.getElementById('back-to-dashboard').click()")
        self.assertTrue(client.wait_for_dashboard(), "the dashboard did not come back")
        # The dashboard drops the return marker from its address once it has drawn.
        self.wait(lambda: client.url() == "sorvik://localhost/", 5,
                  "the address kept its return marker: " + client.url())

    def test_sessions_saved_on_blur_and_periodically_then_synced(self):
        client = self.start_client()
        device_id = self.wait(lambda: self.home.device_id_file.read_text(encoding="utf-8"), 10,
                              "no device id")
        s = self.settings

        # The periodic save writes the running session as an open entry.
        def open_entry():
            data = self.home.time_data()
            return data and next((x for x in data["sessions"] if x["end_time"] is None), None)

        running = self.wait(open_entry, 5 + s.save * 2 + 2, "no periodic save")
        self.assertGreaterEqual(running["duration"], 5)

        # Focus lost: the same session is saved as ended, and the total is the sum.
        self.blur()
        ended = self.wait(lambda: next((x for x in self.home.time_data()["sessions"]
                                        if x["start_time"] == running["start_time"]
                                        and x["end_time"] is not None), None),
                          5, "the session was not saved when the window lost focus")
        self.assertGreaterEqual(ended["duration"], running["duration"])
        self.assertEqual(ended["end_time"] - ended["start_time"], ended["duration"])
        self.assertLessEqual(abs(ended["end_time"] - time.time()), 3)
        record = self.home.time_data()
        self.assertEqual(record["total_unsync_time"], sum(x["duration"] for x in record["sessions"]))
        self.assertTrue(self.stays(lambda: self.home.time_data() == record, s.save + 1),
                        "the store changed while the window had no focus")

        # Focus back: once enough time is unsynced, the check uploads it.
        self.focus()
        synced_after = time.time()
        updates = self.wait(lambda: self.platform.accepted_updates(device_id),
                            s.min_sync + s.sync_check + s.save + 10, "no time update arrived")
        self.assertEqual(len(updates), 1)
        update = updates[0]
        self.assertEqual({k: update["headers"].get(k) for k in HEADERS + ("Content-Type",)},
                         {"X-Device-ID": device_id, "X-Device-Type": "desktop",
                          "X-Device-OS": update["headers"]["X-Device-OS"],
                          "X-App-Version": "1.0.0", "X-Is-Tauri-App": "true",
                          "Content-Type": "application/json"})
        self.assertGreaterEqual(update["total_time"], s.min_sync)
        self.assertEqual(update["total_time"], sum(x["duration"] for x in update["sessions"]))
        self.assertIn(ended, update["sessions"])
        self.assertEqual(self.platform.device(device_id)["total_time"], update["total_time"])
        self.assertIn(f"Syncing {update['total_time']} seconds of time data", client.lines())
        self.wait(lambda: "Bulk time update successful" in client.lines(), 5,
                  "no success line")

        # The log file the learner can send holds the same lines, each with its time.
        def logged():
            text = self.home.log_file.read_text(encoding="utf-8")
            return [STAMPED.fullmatch(line) for line in text.splitlines()]
        upload = [f"Syncing {update['total_time']} seconds of time data",
                  "Bulk time update successful"]
        lines = self.wait(lambda: (found := logged()) and
                          all(text in [m and m[2] for m in found] for text in upload) and found,
                          5, "the upload's lines are not in the log file")
        self.assertTrue(all(lines), [m for m in lines if not m])
        self.assertTrue(any(m[2].startswith("Device Info: ") for m in lines))
        times = [datetime.datetime.fromisoformat(m[1].replace("Z", "+00:00")).timestamp()
                 for m in lines]
        self.assertEqual(times, sorted(times))
        for text in upload:
            at = times[[m[2] for m in lines].index(text)]
            self.assertLessEqual(synced_after - 1, at)
            self.assertLessEqual(at, time.time() + 1)

        # The store was rewritten as the cleared record: the sent sessions are gone.
        cleared = self.wait(lambda: (d := self.home.time_data()) and
                            d["last_sync"] >= int(synced_after) and d, 5, "store not cleared")
        self.assertEqual(cleared["device_id"], device_id)
        for sent in update["sessions"]:
            if sent["end_time"] is not None:
                self.assertNotIn(sent, cleared["sessions"])


if __name__ == "__main__":
    unittest.main()
