#!/usr/bin/env python3
"""A conflict copy in the real window: a copy dropped into the data folder shows in the snapshot,
and resolve_conflict merges it into its file.

Runs inside scripts/desktop-session, as window_test.py does.
    conflict_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import json
import os
import shutil
import unittest

import window_test as window


class ConflictTest(unittest.TestCase):
    def setUp(self):
        self.home, self.env = window.fresh_home()
        self.driver = window.Driver(self.env)
        self.folder = os.path.join(self.home, "data", "app.tolvik.desktop", ".dev-data")

    def tearDown(self):
        self.driver.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_dropped_copy_shows_and_merges(self):
        self.driver.start(window.ARGS.binary)
        window.poll(lambda: self.driver.script(
            "return !!window.tolvikHost && document.readyState") == "complete", what="the page")
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertEqual(snapshot["conflicts"], [])

        copy = os.path.join(self.folder, "sleep-data (1).json")
        with open(copy, "w") as file:
            json.dump({"wakes": {"2026-11-01": 420}, "beds": {}, "plan": None}, file)
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertEqual(snapshot["conflicts"],
                         [{"file": "sleep-data (1).json", "canonical": "sleep-data.json"}])

        ok, snapshot = self.driver.invoke("resolve_conflict",
                                          {"file": "sleep-data (1).json", "action": "merge"})
        self.assertTrue(ok, snapshot)
        self.assertEqual(snapshot["conflicts"], [])
        self.assertEqual(snapshot["sleep"]["wakes"], {"2026-11-01": 420})
        self.assertFalse(os.path.exists(copy))
        with open(os.path.join(self.folder, "sleep-data.json")) as file:
            self.assertEqual(json.load(file)["wakes"], {"2026-11-01": 420})


if __name__ == "__main__":
    window.main()
