#!/usr/bin/env python3
"""The deadline radar in the real Tolvik window against a fake Google on 127.0.0.1.

Runs inside scripts/desktop-session and tests/platform/linux/keyring_session (a private X server,
a session bus and an unlocked keyring of its own), on a build made with TOLVIK_AUTOMATION.
    radar_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import base64
import datetime
import hashlib
import http.server
import json
import os
import shutil
import stat
import sys
import tempfile
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402  (the driver and the window helpers)
from window_test import poll, tray_title  # noqa: E402

SCOPES = ("https://www.googleapis.com/auth/calendar.readonly "
          "https://www.googleapis.com/auth/tasks.readonly")
# Like a browser after the user's consent: follows the sign-in link and every redirect after it.
BROWSER = """#!/usr/bin/env python3
import sys, urllib.request
urllib.request.urlopen(sys.argv[1], timeout=20).read()
"""


def rfc3339(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


class FakeGoogle(http.server.ThreadingHTTPServer):
    """Google's sign-in page, token, calendar and task addresses, with what was asked of them."""

    def __init__(self, now):
        self.requests = []
        self.challenge = None
        self.refusals = []
        self.essay = rfc3339(now + datetime.timedelta(days=3))
        self.books = (now + datetime.timedelta(days=5)).strftime("%Y-%m-%dT00:00:00.000Z")
        google = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def reply(self, status, body, headers=()):
                data = json.dumps(body).encode() if not isinstance(body, bytes) else body
                self.send_response(status)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                google.requests.append(("GET", url.path, query))
                if url.path == "/o/oauth2/v2/auth":
                    google.challenge = query.get("code_challenge")
                    target = query["redirect_uri"] + "?" + urllib.parse.urlencode(
                        {"code": "gui-code", "state": query["state"]})
                    return self.reply(302, b"", [("Location", target)])
                if self.headers.get("Authorization") != "Bearer gui-access":
                    return self.reply(401, {"error": {"message": "no token"}})
                if url.path == "/calendar/v3/users/me/calendarList":
                    return self.reply(200, {"items": [
                        {"id": "student@example.com", "summary": "Studies", "primary": True}]})
                if url.path == "/calendar/v3/calendars/student%40example.com/events":
                    return self.reply(200, {"items": [
                        {"id": "e1", "summary": "Essay on tides", "start": {"dateTime": google.essay}}]})
                if url.path == "/tasks/v1/users/@me/lists":
                    return self.reply(200, {"items": [{"id": "L1", "title": "Chores"}]})
                if url.path == "/tasks/v1/lists/L1/tasks":
                    return self.reply(200, {"items": [
                        {"id": "t1", "title": "Return library books", "due": google.books,
                         "status": "needsAction"}]})
                return self.reply(404, {"error": {"message": "not here"}})

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
                form = dict(urllib.parse.parse_qsl(body))
                google.requests.append(("POST", self.path, form))
                if self.path != "/token":
                    return self.reply(200, {})
                if form.get("grant_type") == "authorization_code":
                    digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
                    expected = base64.urlsafe_b64encode(digest).rstrip(b"=").decode()
                    if form.get("code") != "gui-code" or expected != google.challenge:
                        google.refusals.append(form)
                        return self.reply(400, {"error": "invalid_grant"})
                    return self.reply(200, {"access_token": "gui-access", "expires_in": 3600,
                                            "refresh_token": "gui-refresh", "scope": SCOPES})
                if form.get("refresh_token") == "gui-refresh":
                    return self.reply(200, {"access_token": "gui-access", "expires_in": 3600})
                return self.reply(400, {"error": "invalid_grant"})

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def paths(self):
        return [path for _, path, _ in self.requests]


class RadarTest(unittest.TestCase):
    tearDown = window_test.WindowTest.tearDown
    open_window = window_test.WindowTest.open_window
    all_tolvik_windows = window_test.WindowTest.all_tolvik_windows
    end_and_expect_exit = window_test.WindowTest.end_and_expect_exit

    def setUp(self):
        self.google = FakeGoogle(datetime.datetime.now(datetime.timezone.utc))
        self.addCleanup(self.google.shutdown)
        browser_dir = tempfile.mkdtemp(prefix="tolvik-browser-")
        self.addCleanup(shutil.rmtree, browser_dir, True)
        browser = os.path.join(browser_dir, "xdg-open")
        with open(browser, "w") as file:
            file.write(BROWSER)
        os.chmod(browser, stat.S_IRWXU)
        # The window's set-up hands this environment to the driver, which starts the program.
        os.environ.update(TZ="UTC", TOLVIK_TEST_GOOGLE_PORT=str(self.google.server_port),
                          PATH=browser_dir + os.pathsep + os.environ["PATH"])
        window_test.WindowTest.setUp(self)

    def invoke(self, command, args=None):
        ok, value = self.driver.invoke(command, args)
        self.assertTrue(ok, value)
        return value

    def test_connect_read_the_deadlines_and_name_the_next_in_the_tray(self):
        self.open_window()
        status = self.invoke("radar_google_connect", {
            "clientId": "1234-gui.apps.googleusercontent.com", "clientSecret": "gui-secret"})
        self.assertEqual(self.google.refusals, [])
        self.assertEqual(status, {"supported": True, "connected": True,
                                  "account": "student@example.com", "tasks": True})
        self.assertIn("/o/oauth2/v2/auth", self.google.paths())

        items = self.invoke("radar_items", {"refresh": True})
        self.assertIsNone(items.get("error"), items)
        self.assertEqual([(i["title"], i["source"]) for i in items["items"]],
                         [("Essay on tides", "Studies"), ("Return library books", "Chores")])

        snapshot = self.invoke("get_snapshot")
        preferences = dict(snapshot["preferences"], trayDisplay="nextDeadline")
        self.invoke("set_preferences", {"preferences": preferences})
        poll(lambda: tray_title(self.pid) == "(<'Essay on tides · 3d'>,)",
             what="the next deadline in the tray")

        # The sign-in lives in the keyring, not in the data folder.
        self.assertEqual(self.invoke("radar_google_status")["connected"], True)
        for folder, _, files in os.walk(os.path.join(self.home, "data")):
            for name in files:
                with open(os.path.join(folder, name), "rb") as file:
                    self.assertNotIn(b"gui-refresh", file.read(), name)
        self.end_and_expect_exit()


if __name__ == "__main__":
    window_test.main()
