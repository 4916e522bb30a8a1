#!/usr/bin/env python3
"""The program on a Wayland compositor that has no idle clock, with no tray host on the bus
(weston, headless): Settings is told that away detection cannot work, the tray logs no critical
warnings while its title changes each second, and a tray host that comes later shows it.

Runs inside scripts/desktop-session, as window_test.py does; the program is sent to weston.
    wayland_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import window_test as window

poll = window.poll


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.home, self.env = window.fresh_home()
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=tolvik-test", "--idle-time=0"],
            env=dict(self.env, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (weston.terminate(), weston.wait(timeout=30)))
        poll(lambda: os.path.exists(os.path.join(runtime, "tolvik-test")), timeout=60,
             what="weston's socket")
        self.env.pop("DISPLAY", None)
        self.env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="tolvik-test",
                        XDG_SESSION_TYPE="wayland", GDK_BACKEND="wayland")

    def test_no_idle_time_is_told_and_no_tray_warnings_are_logged(self):
        log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(log.close)
        driver = window.Driver(self.env, stderr=log)
        self.addCleanup(driver.stop)
        driver.start(window.ARGS.binary)
        poll(lambda: driver.script("return !!window.tolvikHost && document.readyState") ==
             "complete", timeout=60, what="the page")

        ok, snapshot = driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        preferences = snapshot["preferences"]
        # Near bedtime a focus start waits for the user's confirmation; keep the clock out of it.
        preferences["features"]["sleep"] = False
        self.assertTrue(driver.invoke("set_preferences", {"preferences": preferences})[0])
        ok, result = driver.invoke("mutate", {"operation": {
            "kind": "start_timer", "timerType": "focus", "minutes": 25}})
        self.assertTrue(ok, result)
        session = result["snapshot"]["focus"]["state"]["start"]

        # A runtime pass has watched the session (and set the tray's title beside it): the
        # status says this desktop gives no idle time.
        status = poll(lambda: (lambda answer: answer[0] and answer[1]["session"] == session and
                               answer[1])(driver.invoke("away_status")),
                      timeout=60, what="a runtime pass with the timer")
        self.assertEqual(status, {"session": session, "away": False, "awayMinutes": 0,
                                  "idleTime": False})
        # A few more passes, each with a new title (the timer's seconds).
        time.sleep(3)
        log.seek(0)
        criticals = [line for line in log if "Gtk-CRITICAL" in line]
        self.assertEqual(criticals, [])

        # A tray host that comes later still gets the item, with the timer in its title.
        host = window.tray_host()
        self.addCleanup(host.stop)
        with open(f"/proc/{driver.process.pid}/task/{driver.process.pid}/children") as children:
            pid = int(children.read().split()[0])
        poll(lambda: ":" in (window.tray_title(pid) or ""), timeout=60, what="the tray item")


if __name__ == "__main__":
    window.main()
