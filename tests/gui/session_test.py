#!/usr/bin/env python3
"""The program in the user's desktop session: one running copy, a window that stays within reach
without a tray host, and the export in the desktop's download folder, shown selected in the file
manager.

Runs inside scripts/desktop-session, as window_test.py does.
    session_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import os
import re
import shutil
import subprocess
import unittest
import urllib.parse

import window_test as window

poll = window.poll


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.home, self.env = window.fresh_home()
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def start(self, env=None, **extra):
        process = subprocess.Popen([window.ARGS.binary], env=dict(env or self.env, **extra),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def main_window(self, process):
        return poll(lambda: [w for w in window.window_ids(process.pid) if window.is_viewable(w)],
                    what="the main window")[0]

    def close(self, win, *flags):
        subprocess.run([window.ARGS.close_helper, str(win), *flags], check=True, timeout=60)

    def test_a_second_start_shows_the_running_window_and_ends(self):
        host = window.tray_host()
        self.addCleanup(host.stop)
        first = self.start()
        win = self.main_window(first)
        window.poll(lambda: window.tray_title(first.pid), what="the runtime's first pass")
        self.close(win)
        poll(lambda: not window.is_viewable(win), what="the window to hide")

        second = self.start(DESKTOP_STARTUP_ID="launcher-1_TIME4242")
        self.assertEqual(second.wait(timeout=60), 0)
        poll(lambda: window.is_viewable(win), what="the running window to show")
        # The launcher's startup id reached the window, so the window manager can end its feedback.
        self.assertIn('"launcher-1_TIME4242"',
                      window.x11("xprop", "-id", str(win), "_NET_STARTUP_ID").stdout)
        # One program, one tray item, one window: reminders come from one runtime only.
        tolvik_windows = window.x11("xdotool", "search", "--name", "^Tolvik$").stdout.split()
        self.assertEqual({window.x11("xdotool", "getwindowpid", w).stdout.strip()
                          for w in tolvik_windows}, {str(first.pid)})
        self.assertIsNone(first.poll())

        # The same data folder reached through a link (/home on a link) is the same copy.
        linked = os.path.join(self.home, "linked-data")
        os.symlink(self.env["XDG_DATA_HOME"], linked)
        self.assertEqual(self.start(XDG_DATA_HOME=linked).wait(timeout=60), 0)
        self.assertIsNone(first.poll())

        # Data of its own (another home) is another user's copy: it runs beside the first.
        other_home, other_env = window.fresh_home()
        self.addCleanup(shutil.rmtree, other_home, ignore_errors=True)
        other = self.start(other_env)
        self.main_window(other)
        self.assertIsNone(other.poll())

    def test_without_a_tray_host_closing_minimises(self):
        process = self.start()
        win = self.main_window(process)
        self.close(win, "--expect-minimise")
        self.assertTrue(window.is_viewable(win), "the window stays mapped for the taskbar")
        self.assertIsNone(process.poll())

        # A tray host that comes later is followed: closing then hides as before.
        host = window.tray_host()
        self.addCleanup(host.stop)
        poll(lambda: window.tray_title(process.pid), what="the tray item")

        def hides():
            self.close(win)
            return poll(lambda: not window.is_viewable(win), timeout=2, what="the window to hide")

        # Closing again until the program has seen the host appear on the bus.
        poll(lambda: hides(), timeout=30, what="a close to hide the window")

    def test_the_export_is_shown_selected_in_the_file_manager(self):
        # Without a file manager on the bus the folder is opened instead (views_test.py).
        file_manager = window.BusStandIn(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", methods=[("ShowItems", "ass", "")])
        self.addCleanup(file_manager.stop)
        # The desktop's own name for the download folder (xdg-user-dirs on a French desktop).
        downloads = os.path.join(self.home, "Téléchargements")
        os.makedirs(downloads)
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n')
        driver = window.Driver(self.env)
        self.addCleanup(driver.stop)
        driver.start(window.ARGS.binary)
        poll(lambda: driver.script("return !!window.tolvikHost && document.readyState") ==
             "complete", what="the page")
        ok, folder = driver.invoke("export_history", {"format": "csv"})
        self.assertTrue(ok, folder)
        self.assertEqual(os.path.dirname(folder), downloads)
        shown = poll(lambda: re.findall(r"<\['([^']*)'\]>, <'([^']*)'>",
                                        file_manager.calls("ShowItems")), what="ShowItems")
        self.assertEqual([item for item, _ in shown], ["file://" + urllib.parse.quote(folder)])
        self.assertRegex(shown[0][1], r"^_TIME\d+$")


if __name__ == "__main__":
    window.main()
