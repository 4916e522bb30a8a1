#!/usr/bin/env python3
"""First-run flows in the real Tolvik window against the real store and host: the setup wizard
from a fresh private folder to a saved first day, connecting a data folder from Settings, and a
first start where another program holds the global shortcut.

Runs inside scripts/desktop-session (a private X server and session bus).
    setup_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import ctypes
import datetime
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402  (the driver and the window helpers)
from views_test import PageTest  # noqa: E402
from window_test import poll  # noqa: E402


class HeldKeys:
    """Another X client holding Ctrl+Shift+F, as another program's global shortcut does."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                                    ctypes.c_int, ctypes.c_int, ctypes.c_int]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "no X display"
        keycode = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(b"f"))
        root = self.x.XDefaultRootWindow(self.display)
        control_shift, caps_lock, num_lock, grab_async = 0x4 | 0x1, 0x2, 0x10, 1
        for locks in (0, caps_lock, num_lock, caps_lock | num_lock):
            self.x.XGrabKey(self.display, keycode, control_shift | locks, root, 1, grab_async,
                            grab_async)
        self.x.XSync(self.display, 0)

    def release(self):
        self.x.XCloseDisplay(self.display)


class SetupTest(PageTest):
    def field(self, name):
        """The input whose accessible name or label text begins with the name, inside the open
        dialog when there is one."""
        poll(lambda: self.driver.script("""
            document.querySelector('[data-field-under-test]')?.removeAttribute('data-field-under-test');
            const scope = document.querySelector('[role="dialog"]') || document;
            const input = [...scope.querySelectorAll('input')].find((i) =>
              i.getAttribute('aria-label') === arguments[0] ||
              [...(i.labels || [])].some((l) => l.textContent.trim().startsWith(arguments[0])));
            if (!input) return false;
            input.setAttribute('data-field-under-test', '1');
            return true;""", name), what=f"the field {name}")
        return self.find('[data-field-under-test="1"]')

    def fill(self, name, text):
        """Replaces the field's text with keystrokes, as a user would. The page does not hear of
        the clearing, so a render in between can put the old text back: then it is typed again."""
        def typed():
            element = self.field(name)
            self.driver.call("POST", self.driver.s(f"/element/{element}/clear"), {})
            self.driver.call("POST", self.driver.s(f"/element/{element}/value"), {"text": text})
            return self.value(name) == text
        poll(typed, interval=0.2, what=f"{text!r} in the field {name}")

    def click_field(self, name):
        element = self.field(name)
        self.driver.call("POST", self.driver.s(f"/element/{element}/click"), {})

    def value(self, name):
        element = self.field(name)
        return self.driver.call("GET", self.driver.s(f"/element/{element}/property/value"))

    def heading(self, text):
        """Waits for the step with this heading, until it is ready: entering a step fills its
        fields anew and then focuses the heading, and whatever was typed or clicked before that
        would be lost."""
        try:
            poll(lambda: self.driver.script("""
                const heading = document.getElementById('setup-heading');
                return heading?.textContent === arguments[0] && document.activeElement === heading;
                """, text), what=text)
        except AssertionError as error:
            notices = self.driver.script("""
                return [...document.querySelectorAll('[role="alert"], [role="status"]')]
                  .map((n) => n.textContent)""")
            raise AssertionError(f"{error}; the page says {notices}") from None

    def test_wizard_from_a_fresh_folder_to_a_saved_first_day(self):
        self.open_window()
        self.heading("Welcome to Tolvik.")
        today = datetime.date.fromisoformat(self.today())
        self.assertNotIn("Remove sample data…", self.driver.script("return document.body.innerText"),
                         "a fresh folder is a blank start")
        self.click_button("Get started →")

        # Three tasks over the placeholder: it is renamed to the first, so nothing is archived.
        self.heading("Your daily tasks")
        self.fill("List name", "Mornings")
        for n, task in enumerate(["Read", "Run", "Plan"], start=1):
            self.fill(f"Task {n}", task)
        self.fill("A day counts as done after", "5")
        self.click_button("Save & continue →")
        self.heading("A countdown")
        # Each step is saved when the user moves on, before the wizard ends.
        habits = self.data_file("tolvik-settings.json")["habits"]
        self.assertEqual((habits["title"], habits["tasks"], habits["archivedTasks"],
                          habits["dayCompleteMin"]), ("Mornings", ["Read", "Run", "Plan"], [], 3))

        self.fill("What are you counting down to?", "Trip")
        self.click_button("A year")
        self.assertEqual(self.value("Until"), (today + datetime.timedelta(days=365)).isoformat())
        self.click_button("Save & continue →")

        self.heading("Spaces for each part of life")
        self.fill("Your first space is called", "Home")
        self.click_button("+ Work")
        self.fill("Other spaces (comma separated)", "Band, Band")
        self.click_button("Save & continue →")

        self.heading("What to show")
        self.click_field("Focus")
        self.fill("I want to wake at", "06:30")
        self.fill("Hours of sleep", "7.5")
        self.click_button("Save & continue →")

        self.heading("You are set.")
        self.click_button("Start my day ↗")
        poll(lambda: self.find('[aria-labelledby="setup-heading"]') is None or None,
             what="the wizard to close")

        settings = self.data_file("tolvik-settings.json")
        self.assertEqual(settings["countdown"], {
            "title": "Trip", "startDate": today.isoformat(),
            "endDate": (today + datetime.timedelta(days=365)).isoformat()})
        self.assertEqual((settings["sleep"]["targetWake"], settings["sleep"]["sleepHours"]),
                         ("06:30", 7.5))
        spaces = self.data_file("tolvik-spaces.json")
        self.assertEqual(spaces["main"]["name"], "Home")
        self.assertEqual([(s["id"], s["name"], s["habits"]["startDate"]) for s in spaces["spaces"]],
                         [("work", "Work", today.isoformat()), ("band", "Band", today.isoformat())])
        with open(self.preferences_path()) as file:
            preferences = json.load(file)
        self.assertTrue(preferences["setupDone"])
        modules = ["habits", "countdown", "focus", "sleep"]
        self.assertEqual({k: preferences["features"][k] for k in modules},
                         {"habits": True, "countdown": True, "focus": False, "sleep": True})

        # The page shows the new day, and a new load of it does not open the wizard again.
        for reload in [False, True]:
            with self.subTest(reload=reload):
                if reload:
                    # The old document stays complete until the reload replaces it: wait for a
                    # new one, or the checks below may read the old page and then the new one.
                    self.driver.script("window.oldPage = true; location.reload()")
                    poll(lambda: self.driver.script(
                        "return !window.oldPage && document.readyState === 'complete'"),
                         what="the page")
                poll(lambda: self.driver.script("""
                    return [...document.querySelectorAll('input[type="checkbox"]')]
                      .map((b) => b.closest('label')?.querySelector('span')?.textContent)""")
                     == ["Read", "Run", "Plan"], what="the day's tasks")
                nav = self.driver.script(
                    "return [...document.querySelectorAll('.nav-item')].map((b) => b.dataset.view)")
                self.assertNotIn("Focus", nav)
                self.assertIn("space:work", nav)
                self.assertIn("space:band", nav)
                self.assertIn("Trip", self.driver.script("return document.body.innerText"))
                self.assertIsNone(self.find('[aria-labelledby="setup-heading"]'))
        self.end_and_expect_exit()

    def shortcut_field_hint(self):
        return self.driver.script("""
            const field = [...document.querySelectorAll('input')].find((i) =>
              [...(i.labels || [])].some((l) => l.textContent.trim() === 'Global focus shortcut'));
            return field && document.getElementById(field.getAttribute('aria-describedby'))?.textContent""")

    def test_a_shortcut_another_program_holds_blocks_no_other_setting(self):
        held = HeldKeys()
        self.addCleanup(held.release)
        self.open_window()
        taken = "The shortcut CommandOrControl+Shift+F is taken by another program"
        poll(lambda: [i["message"] for i in self.snapshot()["issues"]
                      if i["file"] == "runtime:OS preferences"] == [taken], what="the start-up issue")

        # The wizard can be left, and every save that leaves the shortcut alone is stored.
        poll(lambda: self.find('[aria-labelledby="setup-heading"]'), what="the setup wizard")
        self.click_button("Skip setup")
        poll(lambda: self.find('[aria-labelledby="setup-heading"]') is None or None,
             what="the wizard to close")

        def stored():
            with open(self.preferences_path()) as file:
                return json.load(file)

        self.assertTrue(stored()["setupDone"])
        preferences = self.snapshot()["preferences"]
        away = dict(preferences["features"]["awayDetection"], enabled=True)
        for key, value in [("themeMode", "night"), ("habits", False), ("awayDetection", away),
                           ("hideDock", True)]:
            with self.subTest(key=key):
                if key in preferences:
                    preferences[key] = value
                else:
                    preferences["features"][key] = value
                ok, answer = self.driver.invoke("set_preferences", {"preferences": preferences})
                self.assertTrue(ok, answer)
                self.assertEqual(stored(), preferences)

        # Settings says why the shortcut does nothing.
        self.go("Settings")
        self.click_button("On this PC")
        poll(lambda: (self.shortcut_field_hint() or "").startswith(f"Not bound. {taken}."),
             what="the note beside the shortcut field")

        # A free one is bound: the note and the start-up issue go.
        def save_shortcut(shortcut):
            return self.driver.invoke(
                "set_preferences", {"preferences": dict(preferences, globalShortcut=shortcut)})

        ok, answer = save_shortcut("Ctrl+Alt+K")
        self.assertTrue(ok, answer)
        self.assertEqual([i for i in self.snapshot()["issues"] if i["file"].startswith("runtime:")], [])
        poll(lambda: self.shortcut_field_hint() == (
            "Write modifiers and one key joined by “+”, such as CommandOrControl+Shift+F or Alt+F9. "
            "Empty disables it."), what="the note to go")
        self.assertEqual(self.driver.invoke("shortcut_status"),
                         [True, {"globalShortcuts": True, "shortcut": "bound"}])

        # Changing to a taken one is refused with its reason, and nothing is saved.
        self.assertEqual(save_shortcut("CommandOrControl+Shift+F"), [False, taken])
        self.assertEqual(stored()["globalShortcut"], "Ctrl+Alt+K")

        ok, answer = save_shortcut("")
        self.assertTrue(ok, answer)
        self.assertEqual(self.driver.invoke("shortcut_status"),
                         [True, {"globalShortcuts": True, "shortcut": "none"}])
        self.end_and_expect_exit()

    def test_connecting_a_real_data_folder_with_consent(self):
        self.open_window()
        self.close_setup_wizard()
        # An existing folder whose files another computer wrote: one task of its own.
        folder = os.path.join(self.home, "Shared Tolvik")
        os.makedirs(folder)
        settings = self.data_file("tolvik-settings.json")
        settings["habits"]["tasks"] = ["Shared habit"]
        with open(os.path.join(folder, "tolvik-settings.json"), "w") as file:
            json.dump(settings, file, indent=2)
        with open(self.preferences_path()) as file:
            private = json.load(file)
        self.assertFalse(private["realData"])

        self.go("Settings")
        self.click_button("On this PC")

        def body():
            return self.driver.script("return document.body.innerText")

        # The Linux window sends no one to a Windows setting or to a Drive program it cannot run.
        self.assertIn("Auto follows your desktop’s appearance. Choose light or dark in its own "
                      "appearance settings, such as Settings → Appearance on GNOME", body())
        self.assertNotIn("Personalization", body())
        self.click_button("Use a Google Drive folder")
        poll(lambda: "This computer has no Google Drive folder: Google Drive for desktop does not "
             "run on Linux. To share your data, type the path of a folder that a sync program "
             "keeps in step with your other computers, then save." in body(),
             what="the text that no Drive folder is here")
        self.fill("Data folder path", folder)

        # Without the real-data tick the page sends the path and the host refuses it.
        self.click_button("Save PC preferences ↗")
        poll(lambda: "Non-sandbox folders require explicit real-data consent" in body(),
             what="the host's refusal")
        with open(self.preferences_path()) as file:
            self.assertEqual(json.load(file), private)
        self.assertEqual(self.value("Data folder path"), folder, "a refused save keeps the draft")

        self.click_field("This is my real shared data")
        self.assertTrue(self.driver.script("""
            return [...document.querySelectorAll('button[type="submit"]')]
              .find((b) => b.textContent === 'Save PC preferences ↗').disabled"""),
                        "no save before the consent box is ticked")
        self.click_field("I understand this connects real data")
        question = ("Connect this real data folder? Tolvik will read its JSON files and back up managed"
                    " files before its first write. Every computer that uses this folder will share changes.")
        for answer in ["Cancel", "Confirm"]:
            with self.subTest(answer=answer):
                self.click_button("Save PC preferences ↗")
                poll(lambda: self.driver.script(
                    "return document.querySelector('[role=\"alertdialog\"] p')?.textContent") == question,
                     what="the question")
                self.click_button(answer)
                poll(lambda: self.find('[role="alertdialog"]') is None or None, what="the answer")
                if answer == "Cancel":
                    with open(self.preferences_path()) as file:
                        self.assertEqual(json.load(file), private)
        poll(lambda: "PC preferences saved." in body(), what="the saved notice")
        self.assertNotIn("Non-sandbox folders require explicit real-data consent", body())
        with open(self.preferences_path()) as file:
            connected = json.load(file)
        self.assertEqual((connected["dataFolder"], connected["realData"]), (folder, True))
        self.assertEqual(connected, dict(private, dataFolder=folder, realData=True))
        poll(lambda: "Connected: every computer that uses this folder shares these files." in body(),
             what="the connected hint")

        # The store reads and writes the connected folder now; the private one is left alone.
        self.assertEqual(self.snapshot()["settings"]["habits"]["tasks"], ["Shared habit"])
        self.go("Today")
        self.click('input[type="checkbox"]')
        today = self.today()

        def shared_log():
            with open(os.path.join(folder, "daily-log-Daily_Tasks.json")) as file:
                return json.load(file)

        poll(lambda: shared_log() == {today: ["Shared habit"]}, what="the tick in the connected folder")
        try:
            self.assertNotIn(today, self.data_file("daily-log-Daily_Tasks.json"))
        except FileNotFoundError:
            pass

        # Another computer's change to the connected folder reaches the open page.
        settings["habits"]["tasks"] = ["Shared habit", "From the other computer"]
        with open(os.path.join(folder, "tolvik-settings.json"), "w") as file:
            json.dump(settings, file, indent=2)
        poll(lambda: "From the other computer" in body(), what="the outside change on the page")
        self.end_and_expect_exit()

        # The next start takes the folder from the preferences file.
        self.open_window()
        snapshot = self.snapshot()
        self.assertEqual((snapshot["preferences"]["dataFolder"], snapshot["settings"]["habits"]["tasks"]),
                         (folder, ["Shared habit", "From the other computer"]))
        self.end_and_expect_exit()


if __name__ == "__main__":
    window_test.main()
