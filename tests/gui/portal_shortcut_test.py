#!/usr/bin/env python3
"""The global shortcut on a Wayland session, through a stand-in for the desktop portal.

The real program runs on the private X server but is told the session is Wayland, so it binds
its shortcut with the portal (tests/gui/portal_shortcuts_mock.py) instead of grabbing keys. Each
test gives the program a session bus of its own, which starts no service but the stand-in it is
told of. Runs inside scripts/desktop-session, as window_test.py does.
    portal_shortcut_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import ast
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import window_test as window

PORTAL = "org.freedesktop.portal.Desktop"
MOCK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portal_shortcuts_mock.py")
OS_ISSUE = "runtime:OS preferences"


class PrivateBus:
    """A session bus that starts only the services written into its folder."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tolvik-bus-")
        self.services = os.path.join(self.folder, "services")
        os.mkdir(self.services)
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as out:
            out.write(f"""<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={self.folder}</listen>
  <servicedir>{self.services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        self.process = subprocess.Popen(
            ["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def starts(self, name, script):
        """Lets the bus start the name on demand by running the shell script."""
        program = os.path.join(self.folder, name + ".sh")
        with open(program, "w") as out:
            out.write("#!/bin/sh\nexport DBUS_SESSION_BUS_ADDRESS=\"$DBUS_STARTER_ADDRESS\"\n")
            out.write(script + "\n")
        os.chmod(program, 0o755)
        with open(os.path.join(self.services, name + ".service"), "w") as out:
            out.write(f"[D-BUS Service]\nName={name}\nExec={program}\n")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class PortalShortcutTest(unittest.TestCase):
    def setUp(self):
        self.bus = PrivateBus()
        self.mock = None
        self.home, env = window.fresh_home()
        env.pop("WAYLAND_DISPLAY", None)
        env["XDG_SESSION_TYPE"] = "wayland"
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.driver = window.Driver(env)

    def tearDown(self):
        self.driver.stop()
        self.stop_portal()
        self.bus.stop()
        window.shutil.rmtree(self.home, ignore_errors=True)

    def start_portal(self):
        self.mock = subprocess.Popen(
            [window.dbusmock_python(), "-m", "dbusmock", "--template", MOCK],
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["gdbus", "wait", "--address", self.bus.address, "--timeout", "10", PORTAL],
                       check=True, timeout=15)

    def stop_portal(self):
        if self.mock and self.mock.poll() is None:
            self.mock.kill()
            self.mock.wait()

    def portal(self, method, *args):
        """Calls one of the stand-in's test controls; answers its reply as Python values."""
        reply = subprocess.run(
            ["gdbus", "call", "--address", self.bus.address, "--dest", PORTAL, "--object-path",
             "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.DBus.Mock." + method,
             *args], capture_output=True, text=True, timeout=60, check=True).stdout.strip()
        values = ast.literal_eval(
            reply.replace("@a(ss) ", "").replace("@as ", "").replace("uint32 ", ""))
        return values[0] if values else None

    def start_program(self):
        self.driver.start(window.ARGS.binary)
        window.poll(lambda: self.driver.script("return document.readyState") == "complete",
                    what="the page")

    def snapshot(self):
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        return snapshot

    def os_issue(self):
        return [i["message"] for i in self.snapshot()["issues"] if i["file"] == OS_ISSUE]

    def set_preferences(self, **changes):
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        preferences = snapshot["preferences"]
        for key, value in changes.items():
            if key == "sleep":
                preferences["features"]["sleep"] = value
            else:
                preferences[key] = value
        return self.driver.invoke("set_preferences", {"preferences": preferences})

    def saved_shortcut(self):
        return self.snapshot()["preferences"]["globalShortcut"]

    def test_bind_press_rebind_and_refusals(self):
        self.start_portal()
        self.start_program()

        # At start the saved shortcut is bound in a portal session of its own.
        [(first, trigger)] = window.poll(lambda: self.portal("Bound"), what="the first binding")
        self.assertEqual(trigger, "CTRL+SHIFT+f")

        # Changing it in Settings binds the new one in a new session and ends the old one.
        # (Sleep off: near bedtime a focus start waits for the user's confirmation.)
        ok, answer = self.set_preferences(globalShortcut="Ctrl+Alt+PageDown", sleep=False)
        self.assertTrue(ok, answer)
        [(second, trigger)] = self.portal("Bound")
        self.assertEqual(trigger, "CTRL+ALT+Page_Down")
        self.assertNotEqual(second, first)
        self.assertEqual(self.portal("Closed"), [first])

        # The desktop reports a press: the focus timer starts.
        def focus_timer():
            ok, snapshot = self.driver.invoke("get_snapshot")
            return snapshot["focus"]["state"] if ok else None

        self.portal("Press", "toggle-focus")
        timer = window.poll(focus_timer, what="a focus timer")
        self.assertEqual((timer["type"], timer["minutes"]), ("focus", 25))

        # A shortcut the desktop refuses is the answer, and nothing changes.
        self.portal("Refuse", "true")
        self.assertEqual(self.set_preferences(globalShortcut="Ctrl+Shift+J"),
                         [False, "The shortcut Ctrl+Shift+J was refused by the desktop"])
        self.assertEqual(self.portal("Bound"), [(second, "CTRL+ALT+Page_Down")])
        self.assertEqual(self.saved_shortcut(), "Ctrl+Alt+PageDown")

        # Without the portal on the bus, as on a desktop that has none.
        self.stop_portal()
        self.assertEqual(self.set_preferences(globalShortcut="Ctrl+Shift+K"), [False, (
            "The shortcut Ctrl+Shift+K could not be registered: "
            "this desktop offers no global shortcuts")])
        self.assertEqual(self.saved_shortcut(), "Ctrl+Alt+PageDown")

    def status(self):
        ok, status = self.driver.invoke("shortcut_status")
        self.assertTrue(ok, status)
        return status

    def test_the_window_works_while_the_desktop_asks_to_confirm_the_shortcut(self):
        # A desktop may show the user a dialog before it answers the binding; the program starts
        # and answers meanwhile, and the shortcut is bound once the desktop answers.
        self.start_portal()
        self.portal("Hold", "true")
        self.start_program()
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        window.poll(lambda: self.portal("Binds") == 1, what="the start's request")
        self.assertEqual(self.portal("Bound"), [])

        # A save that leaves the shortcut alone waits for no answer, and Settings is told that
        # the desktop has not answered yet.
        preferences = dict(snapshot["preferences"], hideDock=True)
        self.driver.script("""
            window.saved = null;
            window.tolvikHost.invoke('set_preferences', {preferences: arguments[0]})
              .then((s) => (window.saved = [true, s.preferences]), (e) => (window.saved = [false, e]));""",
                           preferences)
        saved = window.poll(lambda: self.driver.script("return window.saved"), timeout=60,
                            what="the save's answer while the desktop has not answered")
        self.assertEqual(saved, [True, preferences])
        self.assertEqual(self.status(), {"globalShortcuts": True, "shortcut": "waiting"})
        self.assertEqual(self.portal("Binds"), 1)

        self.portal("Hold", "false")
        [(_, trigger)] = window.poll(lambda: self.portal("Bound"), what="the binding")
        self.assertEqual(trigger, "CTRL+SHIFT+f")
        window.poll(lambda: self.status() == {"globalShortcuts": True, "shortcut": "bound"},
                    what="the bound shortcut")

    def check_a_shortcut_left_unbound_blocks_no_save(self, how):
        """At start the desktop leaves the shortcut unbound (how: the stand-in's control)."""
        self.start_portal()
        self.portal(how, "true")
        self.start_program()
        refused = "The shortcut CommandOrControl+Shift+F was refused by the desktop"
        window.poll(lambda: self.os_issue() == [refused], what="the start-up issue")
        self.assertEqual(self.status(),
                         {"globalShortcuts": True, "shortcut": "unbound", "problem": refused})

        # Saves that leave the shortcut alone are stored, and the desktop is not asked again.
        for change in [{"themeMode": "night"}, {"sleep": False}, {"hideDock": True},
                       {"setupDone": True}]:
            ok, answer = self.set_preferences(**change)
            self.assertTrue(ok, answer)
            key, value = next(iter(change.items()))
            saved = self.snapshot()["preferences"]
            self.assertEqual(saved["features"]["sleep"] if key == "sleep" else saved[key], value)
        self.assertEqual(self.portal("Binds"), 1)

        # A shortcut the user changes is asked for: refused, it is the answer and nothing is
        # saved; bound, the note and the start-up issue go.
        self.assertEqual(self.set_preferences(globalShortcut="Ctrl+Alt+K"),
                         [False, "The shortcut Ctrl+Alt+K was refused by the desktop"])
        self.assertEqual(self.saved_shortcut(), "CommandOrControl+Shift+F")
        self.portal(how, "false")
        ok, answer = self.set_preferences(globalShortcut="Ctrl+Alt+K")
        self.assertTrue(ok, answer)
        [(_, trigger)] = self.portal("Bound")
        self.assertEqual(trigger, "CTRL+ALT+k")
        self.assertEqual(self.os_issue(), [])
        self.assertEqual(self.status(), {"globalShortcuts": True, "shortcut": "bound"})

    def test_a_shortcut_refused_at_start_blocks_no_save(self):
        self.check_a_shortcut_left_unbound_blocks_no_save("Refuse")

    def test_a_desktop_that_answers_success_and_binds_nothing_blocks_no_save(self):
        # As KDE Plasma 5.27 does, opening System Settings at each request.
        self.check_a_shortcut_left_unbound_blocks_no_save("Unbind")

    def test_a_portal_that_starts_slowly_binds_the_shortcut_at_start(self):
        # Started by the bus on the first call, the portal answers only after 8 s.
        self.bus.starts(PORTAL, f"sleep 8\nexec {window.dbusmock_python()} -m dbusmock "
                                f"--template {MOCK}")
        self.start_program()
        [(_, trigger)] = window.poll(lambda: self.portal("Bound"), timeout=60,
                                     what="the binding")
        self.assertEqual(trigger, "CTRL+SHIFT+f")
        self.assertEqual(self.os_issue(), [])

    def shortcut_status(self):
        return self.status()["globalShortcuts"]

    def test_a_portal_that_comes_later_gets_the_shortcut(self):
        # Until then the desktop has no global shortcuts: Settings says so, and the start raises
        # no issue for the shortcut the user never set.
        self.start_program()
        window.poll(lambda: self.shortcut_status() is False, what="the start's attempt")
        self.assertEqual(self.os_issue(), [])
        self.start_portal()
        [(_, trigger)] = window.poll(lambda: self.portal("Bound"), timeout=30, what="the binding")
        self.assertEqual(trigger, "CTRL+SHIFT+f")
        self.assertEqual(self.os_issue(), [])
        self.assertIs(self.shortcut_status(), True)
        self.assertEqual(self.set_preferences(sleep=False)[0], True)
        self.portal("Press", "toggle-focus")
        window.poll(lambda: self.snapshot()["focus"]["state"], what="a focus timer")

    def test_a_backend_without_global_shortcuts_is_named(self):
        self.start_portal()
        self.portal("Backendless", "true")
        self.start_program()
        window.poll(lambda: self.shortcut_status() is False, what="the start's attempt")
        self.assertEqual(self.os_issue(), [])
        self.assertEqual(self.set_preferences(globalShortcut="Ctrl+Alt+K"), [False, (
            "The shortcut Ctrl+Alt+K could not be registered: "
            "the desktop portal's backend offers no global shortcuts")])


def main():
    """Reads the program's and the close helper's paths, then runs the tests."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--close-helper", required=True)
    window.ARGS, rest = parser.parse_known_args()
    window.ARGS.binary = os.path.abspath(window.ARGS.binary)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
