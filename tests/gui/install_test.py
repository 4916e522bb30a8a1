#!/usr/bin/env python3
"""cmake --install into a temporary prefix: the program, its desktop entry and its icon land where a
desktop looks for them, and the installed program starts and names itself at login.

Runs inside scripts/desktop-session, as window_test.py does; TOLVIK_BUILD_DIR names the build and
TOLVIK_CMAKE the cmake that installs it.
    install_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import configparser
import os
import shutil
import subprocess
import tempfile
import unittest

import window_test as window

ENTRY = "app.tolvik.desktop.desktop"


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="tolvik-prefix-")
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        subprocess.run([os.environ.get("TOLVIK_CMAKE", "cmake"), "--install",
                        os.environ["TOLVIK_BUILD_DIR"], "--prefix", self.prefix],
                       check=True, capture_output=True, timeout=300)
        self.program = os.path.join(self.prefix, "bin", "tolvik")

    def test_the_program_entry_and_icon_are_in_place_and_the_program_starts(self):
        entry_path = os.path.join(self.prefix, "share", "applications", ENTRY)
        checked = subprocess.run(["desktop-file-validate", entry_path], capture_output=True,
                                 text=True, timeout=30)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Exec"], f'"{self.program}"')
        self.assertTrue(os.access(self.program, os.X_OK))
        icons = os.path.join(self.prefix, "share", "icons", "hicolor")
        with open(os.path.join(icons, "256x256", "apps", desktop["Icon"] + ".png"), "rb") as file:
            self.assertEqual(file.read(8), b"\x89PNG\r\n\x1a\n")
        with open(os.path.join(icons, "scalable", "apps", desktop["Icon"] + ".svg")) as file:
            self.assertIn("<svg", file.read())

        home, env = window.fresh_home()
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        driver = window.Driver(env)
        self.addCleanup(driver.stop)
        driver.start(self.program)
        window.poll(lambda: driver.script("return !!window.tolvikHost && document.readyState") ==
                    "complete", what="the installed program's page")
        # Its window's class names the entry, so the desktop shows the entry's name and icon.
        win = window.poll(lambda: window.x11("xdotool", "search", "--name", "^Tolvik$")
                          .stdout.split(), what="the window")[0]
        self.assertIn(f'"{ENTRY[:-len(".desktop")]}"',
                      window.x11("xprop", "-id", win, "WM_CLASS").stdout)

        # Launch at login starts the installed program.
        ok, snapshot = driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        ok, answer = driver.invoke("set_preferences", {
            "preferences": dict(snapshot["preferences"], launchAtLogin=True)})
        self.assertTrue(ok, answer)
        autostart = configparser.ConfigParser(interpolation=None)
        autostart.optionxform = str
        autostart.read(os.path.join(env["XDG_CONFIG_HOME"], "autostart", ENTRY))
        self.assertEqual(autostart["Desktop Entry"]["Exec"], f'"{self.program}"')


if __name__ == "__main__":
    window.main()
