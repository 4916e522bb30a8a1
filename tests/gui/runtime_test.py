#!/usr/bin/env python3
"""The runtime thread in the real program: another process's write reaches the page, the tray's
Quit and a SIGTERM end the program with 0 whatever the thread is doing, a change chosen in the
tray just before them still reaches its file, a job that outlasts the exit's wait is cut short
and named in the log, and a write that hangs holds up neither the window, the tray nor the exit.

Runs inside scripts/desktop-session, as window_test.py does.
    runtime_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import window_test as window


def gdbus(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True,
                          timeout=10).stdout


def bus_name_of(pid):
    names = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                  "--method", "org.freedesktop.DBus.ListNames")
    for name in re.findall(r"'(:[0-9.]+)'", names):
        owner = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        if f"uint32 {pid}," in owner:
            return name
    return None


TRAY_MENU = "/org/ayatana/NotificationItem/tolvik/Menu"


def tray_layout(name):
    return gdbus("--dest", name, "--object-path", TRAY_MENU, "--method",
                 "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []")


def tray_items(pid, *labels):
    """The bus name and, for each label, the number of that tray menu item.

    The tray shows its title before the runtime's first pass fills the menu, so the menu is read
    until it has every label."""
    def read():
        name = bus_name_of(pid)
        layout = tray_layout(name)
        items = [re.search(r"\((\d+), \{[^}]*'label': <'" + re.escape(label) + "'>", layout)
                 for label in labels]
        return all(items) and (name, [item.group(1) for item in items])

    return window.poll(read, timeout=60, what=f"tray items {labels!r}")


def tray_click(name, item):
    gdbus("--dest", name, "--object-path", TRAY_MENU, "--method", "com.canonical.dbusmenu.Event",
          "--", item, "clicked", "<int32 0>", "0")


def tray_item_clicks(pid, *labels):
    """For each label, a function that clicks that tray menu item as a tray host would."""
    name, items = tray_items(pid, *labels)
    return [lambda item=item: tray_click(name, item) for item in items]


def has_ended(pid):
    """Whether the process is gone, or has ended and waits for its parent to reap it."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def open_window(driver):
    """Starts the program under the driver; answers its process id once the page is up."""
    driver.start(window.ARGS.binary)
    window.poll(lambda: driver.script(
        "return !!window.tolvikHost && document.readyState") == "complete", what="the page")
    return int(window.x11("xdotool", "getwindowpid", str(window.poll(
        lambda: [w for w in window.x11("xdotool", "search", "--name", "^Tolvik$")
                 .stdout.split()], what="the window")[0])).stdout)


def run_to_its_end(env, act):
    """Starts the program under a driver, lets act(driver, pid) end it, waits for the end and
    answers what the program wrote to its error stream."""
    with tempfile.TemporaryFile("w+") as log:
        driver = window.Driver(env, stderr=log)
        try:
            pid = open_window(driver)
            act(driver, pid)
            window.poll(lambda: has_ended(pid), timeout=60, what="the program to end")
        finally:
            driver.session = None  # the program is gone with its window
            driver.stop()
        log.seek(0)
        return log.read()


def choose_tray_item(pid, label):
    """Clicks the tray menu item with this label, as a tray host would."""
    tray_item_clicks(pid, label)[0]()


class RuntimeTest(unittest.TestCase):
    def setUp(self):
        self.home, self.env = window.fresh_home()
        self.folder = os.path.join(self.home, "data", "app.tolvik.desktop", ".dev-data")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_file_written_by_another_process_reaches_the_page(self):
        driver = window.Driver(self.env)
        try:
            pid = open_window(driver)
            self.assertEqual(driver.call("POST", driver.s("/execute/async"), {"script": """
                const done = arguments[arguments.length - 1];
                window.changes = [];
                const fn = window.tolvikHost.register(m => window.changes.push(performance.now()));
                window.tolvikHost.invoke('plugin:event|listen', {event: 'tolvik://changed', fnId: fn})
                  .then(() => done('listening'), e => done(String(e)));""", "args": []}),
                "listening")
            window.poll(lambda: window.tray_title(pid), what="the runtime's first pass")
            # Whatever the start itself announced is over once the folder has been quiet.
            time.sleep(0.3)
            driver.script("window.changes = []")

            log = os.path.join(self.folder, "daily-log-Daily_Tasks.json")
            writer = ("import json, os, sys\n"
                      "with open(sys.argv[1] + '.part', 'w') as f: json.dump({'2026-11-03': ['First habit']}, f)\n"
                      "os.rename(sys.argv[1] + '.part', sys.argv[1])\n")
            # The writer's temporary name is a foreign file: only the rename announces.
            subprocess.run([sys.executable, "-c", writer, log], check=True, timeout=10)
            # Only the watcher asks for the announcement (the minute's own reload sends none), so a
            # generous wait still tells it apart from the minute and a busy machine fails nothing.
            window.poll(lambda: driver.script("return window.changes.length") > 0, timeout=30.0,
                        interval=0.02, what="tolvik://changed after the write")
            ok, snapshot = driver.invoke("get_snapshot")
            self.assertTrue(ok, snapshot)
            self.assertEqual(snapshot["dailyLog"].get("2026-11-03"), ["First habit"])
        finally:
            driver.stop()

    def start_without_driver(self):
        # A subtest that failed leaves its program running, and a new start would only hand over
        # to it: each start ends the one before.
        for earlier in getattr(self, "started", []):
            if earlier.poll() is None:
                earlier.kill()
                earlier.wait()
        process = subprocess.Popen([window.ARGS.binary], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = getattr(self, "started", []) + [process]
        self.addCleanup(lambda: process.poll() is None and process.kill())
        window.poll(lambda: window.tray_title(process.pid), timeout=60, what="the tray")
        return process

    def test_quit_ends_with_zero_while_the_runtime_waits_or_works(self):
        with self.subTest("waiting"):
            process = self.start_without_driver()
            choose_tray_item(process.pid, "Quit Tolvik")
            self.assertEqual(process.wait(timeout=30), 0)

        with self.subTest("terminated"):
            process = self.start_without_driver()
            process.terminate()
            self.assertEqual(process.wait(timeout=30), 0)

        with self.subTest("working"):
            process = self.start_without_driver()
            # Another writer keeps the folder busy, so the thread is reloading when Quit comes.
            stop = threading.Event()

            def keep_writing():
                turn = 0
                while not stop.is_set():
                    path = os.path.join(self.folder, "sleep-data.json")
                    with open(path + ".part", "w") as file:
                        json.dump({"wakes": {"2026-11-01": 420 + turn % 60}, "beds": {},
                                   "plan": None}, file)
                    os.rename(path + ".part", path)
                    turn += 1
                    time.sleep(0.01)

            writer = threading.Thread(target=keep_writing)
            writer.start()
            try:
                time.sleep(0.5)
                choose_tray_item(process.pid, "Quit Tolvik")
                self.assertEqual(process.wait(timeout=30), 0)
            finally:
                stop.set()
                writer.join()


    def test_a_tray_change_just_before_quit_or_a_signal_reaches_its_file(self):
        log = os.path.join(self.folder, "daily-log-Daily_Tasks.json")
        for ending in ("quit", "terminate", "interrupt"):
            with self.subTest(ending):
                process = self.start_without_driver()
                tick, quit_item = tray_item_clicks(process.pid, "First habit", "Quit Tolvik")
                tick()
                if ending == "quit":
                    quit_item()
                else:
                    process.send_signal(signal.SIGTERM if ending == "terminate" else signal.SIGINT)
                self.assertEqual(process.wait(timeout=30), 0)
                with open(log) as file:
                    self.assertIn(["First habit"], json.load(file).values())
                self.assertEqual([name for name in os.listdir(self.folder)
                                  if name.startswith(".tolvik-write-")], [])
                os.remove(log)

    def test_a_click_from_the_menu_as_read_before_a_tick_still_reaches_its_item(self):
        # A tray host clicks from the copy of the menu it last read; the new menu after a tick
        # (chosen in the tray or written by another device) must not leave that copy pointing at
        # items that are gone.
        os.makedirs(os.path.dirname(self.folder), exist_ok=True)
        with open(os.path.join(os.path.dirname(self.folder), "preferences.json"), "w") as file:
            json.dump({"dataFolder": self.folder, "realData": False, "launchAtLogin": False,
                       "hideDock": False, "globalShortcut": "", "trayDisplay": "nextTask"}, file)
        log = os.path.join(self.folder, "daily-log-Daily_Tasks.json")
        for ticked_by in ("tray", "another device"):
            with self.subTest(ticked_by):
                process = self.start_without_driver()
                name, (habit, quit_item) = tray_items(process.pid, "First habit", "Quit Tolvik")
                window.poll(lambda: "Task: First habit" in window.tray_title(process.pid),
                            timeout=60, what="the next task in the title")
                if ticked_by == "tray":
                    tray_click(name, habit)
                else:
                    with open(log + ".part", "w") as file:
                        json.dump({time.strftime("%Y-%m-%d"): ["First habit"]}, file)
                    os.rename(log + ".part", log)
                # The pass that shows the tick in the title has set the menu first.
                window.poll(lambda: "Task: First habit" not in window.tray_title(process.pid),
                            timeout=60, what="the tick in the title")
                self.assertRegex(tray_layout(name),
                                 r"\(" + habit + r", \{[^}]*'toggle-state': <1>")
                tray_click(name, quit_item)
                self.assertEqual(process.wait(timeout=30), 0)
                os.remove(log)

    def test_a_job_still_running_at_the_exit_is_cut_short_and_named_in_the_log(self):
        # A browser that never signs in: the sign-in waits for it for minutes.
        browser_dir = tempfile.mkdtemp(prefix="tolvik-browser-")
        self.addCleanup(shutil.rmtree, browser_dir, True)
        opened = os.path.join(browser_dir, "opened")
        browser = os.path.join(browser_dir, "xdg-open")
        with open(browser, "w") as file:
            file.write(f"#!/bin/sh\ntouch '{opened}'\n")
        os.chmod(browser, 0o700)
        env = dict(self.env, PATH=browser_dir + os.pathsep + self.env["PATH"])

        def sign_in_then_terminate(driver, pid):
            driver.script("window.tolvikHost.invoke('radar_google_connect', {clientId: "
                          "'1234-gui.apps.googleusercontent.com', clientSecret: 's'})")
            window.poll(lambda: os.path.exists(opened), what="the sign-in to wait")
            os.kill(pid, signal.SIGTERM)

        self.assertIn("Tolvik: quit before these had finished, so they were cut short: "
                      "the command radar_google_connect", run_to_its_end(env, sign_in_then_terminate))

    def test_a_write_that_hangs_holds_up_neither_the_window_the_tray_nor_the_exit(self):
        for ending in ("quit", "terminate"):
            with self.subTest(ending):
                control = tempfile.mkdtemp(prefix="tolvik-stall-")
                self.addCleanup(shutil.rmtree, control, True)
                # Let go only once the test is over: whatever it saw happened while it hung.
                self.addCleanup(lambda held=control: open(os.path.join(held, "released"), "w").close())
                env = dict(self.env, LD_PRELOAD=os.environ["TOLVIK_STALL_WRITE"],
                           TOLVIK_STALL_FOLDER=self.folder, TOLVIK_STALL_CONTROL=control)

                def tick_then_end_while_its_write_hangs(driver, pid):
                    name, (habit, quit_item) = tray_items(pid, "First habit", "Quit Tolvik")
                    open(os.path.join(control, "armed"), "w").close()
                    tray_click(name, habit)
                    window.poll(lambda: os.path.exists(os.path.join(control, "held")),
                                timeout=60, what="the tick's write to hang")
                    # What the page asks while it loads reads what the store guards.
                    driver.script("window.tolvikHost.invoke('radar_items', {}); "
                                  "window.tolvikHost.invoke('get_snapshot')")
                    self.assertEqual(driver.script("return document.readyState"), "complete")
                    self.assertIn("First habit", tray_layout(name))
                    if ending == "quit":
                        tray_click(name, quit_item)
                    else:
                        os.kill(pid, signal.SIGTERM)

                self.assertIn("a task ticked in the tray",
                              run_to_its_end(env, tick_then_end_while_its_write_hangs))
                self.assertEqual([name for name in os.listdir(self.folder)
                                  if name.startswith(".tolvik-write-")], [])

if __name__ == "__main__":
    window.main()
