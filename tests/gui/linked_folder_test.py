#!/usr/bin/env python3
"""Folders reached through symbolic links in the real program: a home whose path passes through a
link (as where /home links to /var/home), and a data folder connected through a link.

Runs inside scripts/desktop-session, as window_test.py does.
    linked_folder_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import json
import os
import shutil
import unittest

import window_test as window


class LinkedFolderTest(unittest.TestCase):
    def setUp(self):
        # The home's real folder, and the link the program is given instead.
        self.real, _ = window.fresh_home()
        self.home = self.real + "-link"
        os.symlink(self.real, self.home)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"))
        self.driver = window.Driver(self.env)

    def tearDown(self):
        self.driver.stop()
        os.unlink(self.home)
        shutil.rmtree(self.real, ignore_errors=True)

    def start(self):
        self.driver.start(window.ARGS.binary)
        window.poll(lambda: self.driver.script(
            "return !!window.tolvikHost && document.readyState") == "complete", what="the page")

    def tick(self, day):
        ok, result = self.driver.invoke("mutate", {"operation": {
            "kind": "set_task", "date": day, "task": "First habit", "done": True}})
        self.assertTrue(ok, result)
        return result["snapshot"]

    def stop(self):
        """Ends the session and waits for the program to end."""
        self.driver.end_session()
        marker = f"HOME={self.home}".encode() + b"\0"
        binary = os.path.realpath(window.ARGS.binary)

        def running():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/environ", "rb") as file:
                        mine = marker in file.read()
                    with open(f"/proc/{pid}/stat") as file:
                        alive = file.read().rsplit(")", 1)[1].split()[0] != "Z"
                    program = os.readlink(f"/proc/{pid}/exe") == binary
                except OSError:
                    continue
                if mine and alive and program:
                    return True
            return False

        window.poll(lambda: not running(), what="the program to end")

    def test_a_home_and_a_data_folder_behind_links(self):
        real = os.path.realpath(self.real)
        self.start()
        private = os.path.join(real, "data", "app.tolvik.desktop", ".dev-data")
        snapshot = self.tick("2026-11-02")
        self.assertEqual(snapshot["preferences"]["dataFolder"], private)
        with open(os.path.join(private, "daily-log-Daily_Tasks.json")) as file:
            self.assertEqual(json.load(file), {"2026-11-02": ["First habit"]})

        # A shared folder connected through a link of its own.
        shared = os.path.join(real, "Shared")
        shutil.copytree(private, shared, ignore=shutil.ignore_patterns(".*"))
        link = os.path.join(self.home, "Shared link")
        os.symlink(shared, link)
        preferences = dict(snapshot["preferences"], realData=True, dataFolder=link)
        ok, saved = self.driver.invoke("set_preferences", {"preferences": preferences})
        self.assertTrue(ok, saved)
        self.assertEqual(saved["preferences"]["dataFolder"], shared)
        snapshot = self.tick("2026-11-03")
        both = {"2026-11-02": ["First habit"], "2026-11-03": ["First habit"]}
        self.assertEqual(snapshot["dailyLog"], both)
        with open(os.path.join(shared, "daily-log-Daily_Tasks.json")) as file:
            self.assertEqual(json.load(file), both)

        # A link inside the folder is still refused.
        os.symlink(os.path.join(private, "sleep-data.json"), os.path.join(shared, "daily-log-Linked.json"))
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertIn({"file": "daily-log-Linked.json", "message": "Symlinks are not allowed"},
                      snapshot["issues"])
        os.unlink(os.path.join(shared, "daily-log-Linked.json"))

        # Preferences that name the folder through its link open it at the next start.
        self.stop()
        preferences_file = os.path.join(self.home, "data", "app.tolvik.desktop", "preferences.json")
        with open(preferences_file) as file:
            stored = json.load(file)
        self.assertEqual(stored["dataFolder"], shared)
        with open(preferences_file, "w") as file:
            json.dump(dict(stored, dataFolder=link), file, indent=2)
        self.start()
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertEqual((snapshot["preferences"]["dataFolder"], snapshot["dailyLog"]), (shared, both))


if __name__ == "__main__":
    window.main()
