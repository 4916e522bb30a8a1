#!/usr/bin/env python3
"""The daily pages in the real Tolvik window against the real store, driven by WebKitWebDriver.

Runs inside scripts/desktop-session (a private X server and session bus).
    views_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402  (the driver and the window helpers)
from window_test import poll  # noqa: E402

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class PageTest(unittest.TestCase):
    """The window's set-up and the page helpers, without tests of its own."""

    setUp = window_test.WindowTest.setUp
    tearDown = window_test.WindowTest.tearDown
    open_window = window_test.WindowTest.open_window
    all_tolvik_windows = window_test.WindowTest.all_tolvik_windows
    preferences_path = window_test.WindowTest.preferences_path
    end_and_expect_exit = window_test.WindowTest.end_and_expect_exit

    def find(self, css):
        found = self.driver.call("POST", self.driver.s("/elements"), {"using": "css selector", "value": css})
        return found[0][ELEMENT] if found else None

    def click(self, css):
        element = poll(lambda: self.find(css), what=css)
        self.driver.call("POST", self.driver.s(f"/element/{element}/click"), {})

    def click_button(self, name):
        """Clicks the enabled button whose accessible text is the name."""
        poll(lambda: self.driver.script("""
            const b = [...document.querySelectorAll('button')].find(
              (b) => (b.getAttribute('aria-label') || b.textContent.trim()) === arguments[0] && !b.disabled);
            if (!b) return false;
            b.setAttribute('data-under-test', '1');
            return true;""", name), what=f"the button {name}")
        self.click('[data-under-test="1"]')
        self.driver.script("document.querySelector('[data-under-test]')?.removeAttribute('data-under-test')")

    def confirm_if_asked(self):
        """Near bedtime a focus start asks first; the window's own dialog takes the answer."""
        if self.driver.script("return !!document.querySelector('[role=\"alertdialog\"]')"):
            self.click_button("Confirm")

    def snapshot(self):
        ok, value = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, value)
        return value

    def data_file(self, name):
        with open(os.path.join(os.path.dirname(self.preferences_path()), ".dev-data", name)) as file:
            return json.load(file)

    def status_text(self):
        return self.driver.script("return document.querySelector('[role=\"status\"]')?.textContent || ''")

    def today(self):
        """The page's own date, in the machine's zone."""
        return self.driver.script("""
            const d = new Date();
            const two = (n) => String(n).padStart(2, '0');
            return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;""")

    def go(self, view):
        self.click(f'.nav-item[data-view="{view}"]')
        poll(lambda: self.find(f'.nav-item[data-view="{view}"][aria-current="page"]'), what=view)

    def close_setup_wizard(self):
        """A fresh folder opens the setup wizard over the page; Escape closes it unsaved."""
        poll(lambda: self.find('[aria-labelledby="setup-heading"]'), what="the setup wizard")
        # Pressed again while it is shown: a busy machine can show the wizard before it listens.
        poll(lambda: self.driver.script("""
            if (!document.querySelector('[aria-labelledby="setup-heading"]')) return true;
            window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));
            return false;"""), what="the setup wizard to close")


class ViewsTest(PageTest):
    def test_tick_focus_and_a_new_space_reach_the_store(self):
        self.open_window()
        self.close_setup_wizard()
        poll(lambda: self.find('input[type="checkbox"]'), what="the Today checklist")
        today = self.today()

        # Tick the only task on Today: the file on disk and a fresh snapshot both hold it.
        self.click('input[type="checkbox"]')
        poll(lambda: self.data_file("daily-log-Daily_Tasks.json").get(today) == ["First habit"],
             what="the tick on disk")
        self.assertEqual(self.snapshot()["dailyLog"].get(today), ["First habit"])
        poll(lambda: self.driver.script("return document.querySelector('input[type=\"checkbox\"]').checked"),
             what="the box to show the tick")

        # Start and stop a focus session from the Focus page.
        self.go("Focus")
        self.click_button("25 min ↗")
        poll(lambda: self.confirm_if_asked() or self.snapshot()["focus"]["state"], what="a running timer")
        poll(lambda: "IN PROGRESS" in self.driver.script("return document.body.innerText"), what="the tag")
        self.click_button("Stop & count whole minutes ■")
        poll(lambda: self.snapshot()["focus"]["state"] is None, what="the timer to stop")
        poll(lambda: self.status_text().startswith("Less than a minute, so nothing was counted."),
             what="the status text")
        self.assertIsNone(self.data_file("focus-timer.json")["state"])

        # Create a space from the overview: the page opens it and the spaces file lists it.
        self.go("Overview")
        field = poll(lambda: self.find('input[placeholder="Work"]'), what="the name field")
        self.driver.call("POST", self.driver.s(f"/element/{field}/value"), {"text": "Work"})
        self.click_button("Create space +")
        poll(lambda: self.driver.script("return document.querySelector('h1').textContent") == "Work",
             what="the space page")
        spaces = self.data_file("tolvik-spaces.json")["spaces"]
        self.assertEqual([(s["id"], s["habits"]["logId"]) for s in spaces], [("work", "Space_work")])
        self.assertEqual([s["id"] for s in self.snapshot()["spaces"]["spaces"]], ["work"])
        self.end_and_expect_exit()

    def test_the_export_lands_in_the_downloads_folder(self):
        downloads = os.path.join(self.home, "Downloads")
        os.makedirs(downloads)
        # A stand-in for the desktop's opener records the folder the export shows.
        tools = os.path.join(self.home, "bin")
        os.makedirs(tools)
        opened = os.path.join(self.home, "opened.txt")
        with open(os.path.join(tools, "xdg-open"), "w") as file:
            file.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{opened}"\n')
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        self.env["PATH"] = tools + os.pathsep + self.env["PATH"]
        self.driver.stop()
        self.driver = window_test.Driver(self.env)

        self.open_window()
        self.close_setup_wizard()
        today = self.driver.script("""
            const d = new Date();
            return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;""")
        self.go("Settings")
        self.click_button("Features")
        self.click('details[data-group="Tools"] > summary')
        self.click_button("Export CSV")
        row_status = """return document.querySelector('[data-feature="exportHistory"] [role="status"]')?.textContent || ''"""
        done = poll(lambda: self.driver.script(row_status) or None, what="the export's result")
        folder = os.path.join(downloads, f"Tolvik export {today}")
        self.assertEqual(done, f"Done. Exported to{folder}")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["focus-days.csv", "focus-sessions.csv", "habits.csv", "sleep.csv"])
        with open(os.path.join(folder, "habits.csv"), newline="") as file:
            habits = file.read()
        self.assertTrue(habits.startswith("date,task,done\r\n"), habits[:40])
        self.assertIn(f"{today},First habit,false\r\n", habits)

        def shown():
            if not os.path.exists(opened):
                return None
            with open(opened) as file:
                return file.read() == folder + "\n" or None
        poll(shown, what="the folder to be shown")

        self.click_button("Export JSON")
        poll(lambda: self.driver.script(row_status).endswith("(2)") or None, what="the second export")
        with open(os.path.join(f"{folder} (2)", "tolvik-export.json")) as file:
            self.assertEqual(json.load(file)["settings"]["habits"]["tasks"], ["First habit"])
        self.end_and_expect_exit()


    def test_a_reminder_option_reaches_the_preferences_file(self):
        def chime():
            with open(self.preferences_path()) as file:
                return json.load(file)["features"]["hourlyChime"]

        self.open_window()
        self.close_setup_wizard()
        self.go("Settings")
        self.click_button("Features")
        self.click('details[data-group="Reminders"] > summary')
        self.click('[data-feature="hourlyChime"] input[role="switch"]')
        poll(lambda: chime()["enabled"] or None, what="the switch on disk")
        self.click('[data-feature="hourlyChime"] details > summary')
        form = '[aria-label="Hourly chime settings"]'
        poll(lambda: self.find(form), what="the chime options")
        # React follows the input event, so the value is set the way typing sets it.
        set_quiet_start = """
            const field = [...document.querySelectorAll(arguments[0] + ' label')]
              .find((l) => l.textContent.startsWith('Quiet from')).querySelector('input');
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[1]);
            field.dispatchEvent(new Event('input', { bubbles: true }));"""
        stored = chime()

        self.driver.script(set_quiet_start, form, "")
        self.click(f'{form} button[type="submit"]')
        alert = f"return document.querySelector('{form} [role=\"alert\"]')?.textContent || ''"
        self.assertEqual(poll(lambda: self.driver.script(alert) or None, what="the refusal"),
                         "Quiet hours need a start and an end time.")
        self.assertEqual(chime(), stored)

        self.driver.script(set_quiet_start, form, "10:30")
        self.click(f'{form} button[type="submit"]')
        poll(lambda: chime()["quietStart"] == "10:30" or None, what="the quiet start on disk")
        self.assertEqual(chime(), {**stored, "quietStart": "10:30"})
        caption = f"return document.querySelector('{form} [aria-live]').textContent"
        self.assertTrue(self.driver.script(caption).startswith("Next: "))
        self.end_and_expect_exit()


if __name__ == "__main__":
    window_test.main()
