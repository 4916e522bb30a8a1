#!/usr/bin/env python3
"""Signed updates in the real Tolvik window, from a release host on 127.0.0.1.

The program under test is a copy in a temporary folder, so the build output is never replaced.
The release is a small shell script standing in for the next program file: after the restart it
writes down how it was started. Key pairs are made by the signer helper for every test.
Runs inside scripts/desktop-session, on a build made with TOLVIK_AUTOMATION:
    TOLVIK_UPDATE_SIGNER=build/plain/tests/tolvik_update_signer \
    update_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import views_test  # noqa: E402  (the page helpers)
import window_test  # noqa: E402  (the driver and the window helpers)
from window_test import poll  # noqa: E402

MANIFEST_PATH = "/releases/latest/download/latest.json"
PACKAGE_PATH = "/download/tolvik-0.5.0"
NOTES = "Faster week view.\n<b>not markup</b>"

DOWNLOAD = """
    const done = arguments[arguments.length - 1];
    const messages = [];
    const fnId = window.tolvikHost.register(message => messages.push(message));
    window.tolvikHost.invoke('plugin:updater|download_and_install',
                             { handle: arguments[0], progressFnId: fnId })
      .then(value => done([true, value, messages]), error => done([false, String(error), messages]));
"""


class ReleaseHost(http.server.ThreadingHTTPServer):
    """Serves a manifest and a package, and counts what was asked of it."""

    def __init__(self):
        self.files = {}
        self.requested = []
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                host.requested.append(self.path)
                body = host.files.get(self.path)
                self.send_response(200 if body is not None else 404)
                body = body if body is not None else b"Not Found"
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def address(self, path):
        return f"http://127.0.0.1:{self.server_port}{path}"

    def publish(self, package, signature):
        self.files[PACKAGE_PATH] = package
        self.files[MANIFEST_PATH] = json.dumps({
            "version": "0.5.0", "notes": NOTES, "pub_date": "2026-12-01T10:00:00Z",
            "platforms": {"linux-x86_64": {"url": self.address(PACKAGE_PATH),
                                           "signature": signature}}}).encode()


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


class UpdateTest(views_test.PageTest):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tolvik-update-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.program = os.path.join(self.folder, "tolvik")
        built = window_test.ARGS.binary
        shutil.copy2(built, self.program)
        self.original = digest(self.program)
        self.marker = os.path.join(self.folder, "started-as")
        self.package = ("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + self.marker + "'\n").encode()
        package_file = os.path.join(self.folder, "package")
        with open(package_file, "wb") as file:
            file.write(self.package)
        signed = subprocess.run([os.environ["TOLVIK_UPDATE_SIGNER"], package_file],
                                capture_output=True, text=True, check=True, timeout=10)
        os.remove(package_file)
        (self.key, self.signature, self.other_signature, self.rollback_signature,
         self.substitute_signature) = signed.stdout.split()
        self.release = ReleaseHost()
        self.addCleanup(self.release.shutdown)
        # The window's set-up hands this environment to the driver, which starts the program.
        os.environ.update(TOLVIK_TEST_UPDATE_PORT=str(self.release.server_port),
                          TOLVIK_TEST_UPDATE_KEY=self.key)
        # The window's set-up starts the copy; the next test copies the build again.
        window_test.ARGS.binary = self.program
        self.addCleanup(setattr, window_test.ARGS, "binary", built)
        window_test.WindowTest.setUp(self)

    def invoke(self, command, args=None):
        ok, value = self.driver.invoke(command, args)
        self.assertTrue(ok, value)
        return value

    def check(self):
        found = self.invoke("plugin:updater|check")
        self.assertEqual({k: v for k, v in found.items() if k != "handle"},
                         {"version": "0.5.0", "body": NOTES, "date": "2026-12-01T10:00:00Z"})
        return found["handle"]

    def download(self, handle):
        return self.driver.call("POST", self.driver.s("/execute/async"),
                                {"script": DOWNLOAD, "args": [handle]})

    def left_in_folder(self):
        return sorted(os.listdir(self.folder))

    def expect_started_and_ended(self):
        started = poll(lambda: os.path.exists(self.marker) and open(self.marker).read(),
                       what="the installed program to start")
        self.assertEqual(started.splitlines(), [self.program, "--automation"])
        poll(lambda: not os.path.exists(f"/proc/{self.pid}") or
             open(f"/proc/{self.pid}/stat").read().split()[2] == "Z", what="the old program to end")

    def test_the_settings_panel_installs_and_restarts(self):
        self.release.publish(self.package, self.signature)
        self.open_window()
        self.close_setup_wizard()
        self.go("Settings")
        self.click_button("Updates")
        self.click_button("Check for updates")
        statuses = "return [...document.querySelectorAll('[role=\"status\"]')].map(e => e.textContent)"
        poll(lambda: "Tolvik 0.5.0 is ready. Restart to finish updating." in self.driver.script(statuses),
             timeout=30, what="the update to be installed")
        with open(self.program, "rb") as file:
            self.assertEqual(file.read(), self.package)
        # Release notes from outside are text, never markup.
        self.assertIn("<b>not markup</b>", self.driver.script(
            "return document.querySelector('pre[aria-label=\"Release notes\"]')?.textContent || ''"))
        try:
            self.click_button("Restart now")
        except (RuntimeError, OSError):
            pass  # the program may be gone before the click is answered
        self.expect_started_and_ended()

    def test_a_signed_update_is_installed_and_the_restart_starts_it(self):
        self.release.publish(self.package, self.signature)
        self.open_window()
        ok, value, messages = self.download(self.check())
        self.assertTrue(ok, value)

        self.assertEqual(messages[0], {"event": "Started",
                                       "data": {"contentLength": len(self.package)}})
        self.assertEqual(messages[-1], {"event": "Finished", "data": None})
        progress = messages[1:-1]
        self.assertTrue(progress)
        self.assertEqual({m["event"] for m in progress}, {"Progress"})
        self.assertEqual(sum(m["data"]["chunkLength"] for m in progress), len(self.package))
        with open(self.program, "rb") as file:
            self.assertEqual(file.read(), self.package)
        self.assertTrue(os.access(self.program, os.X_OK))
        self.assertEqual(self.left_in_folder(), ["tolvik"])

        try:
            self.driver.invoke("plugin:process|restart")
        except (RuntimeError, OSError):
            pass  # the program may be gone before its answer
        self.expect_started_and_ended()

    def test_a_refused_package_changes_nothing(self):
        tampered = self.package.replace(b"printf", b"printf ")
        cases = [("tampered", tampered, self.signature, "does not match its contents"),
                 ("another key", self.package, self.other_signature, "signed with another key"),
                 # An older, genuinely signed program offered as 0.5.0, and another platform's.
                 ("rollback", self.package, self.rollback_signature,
                  "signature is for version 0.3.0, not 0.5.0"),
                 ("substitution", self.package, self.substitute_signature,
                  "signature is for linux-aarch64, not linux-x86_64")]
        # What an install killed mid-download left is gone once the program has started.
        leftover = os.path.join(self.folder, ".tolvik.update-99999999")
        with open(leftover, "wb") as file:
            file.write(b"half a package")
        self.open_window()
        self.assertFalse(os.path.exists(leftover))
        for name, package, signature, error in cases:
            with self.subTest(name):
                self.release.publish(package, signature)
                ok, value, messages = self.download(self.check())
                self.assertFalse(ok)
                self.assertIn(error, value)
                self.assertNotIn({"event": "Finished", "data": None}, messages)
                self.assertEqual(digest(self.program), self.original)
                self.assertEqual(self.left_in_folder(), ["tolvik"])
        self.assertIn(PACKAGE_PATH, self.release.requested)
        # The running program is still the one that answers.
        self.assertEqual(self.invoke("plugin:app|version"), "0.4.0")
        self.assertFalse(os.path.exists(self.marker))


if __name__ == "__main__":
    window_test.main()
