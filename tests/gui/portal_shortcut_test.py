#!/usr/bin/env python3
"""The global shortcut on a Wayland session, through a stand-in for the desktop portal.

The real program runs on the private X server but is told the session is Wayland, so it binds
its shortcut with the portal (tests/gui/portal_shortcuts_mock.py on the session bus) instead of
grabbing keys. Runs inside scripts/desktop-session, as window_test.py does.
    portal_shortcut_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import ast
import os
import subprocess
import sys
import unittest

import window_test as window

PORTAL = "org.freedesktop.portal.Desktop"
MOCK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portal_shortcuts_mock.py")


def portal(method, *args):
    """Calls one of the stand-in's test controls; answers its reply as Python values."""
    reply = subprocess.run(
        ["gdbus", "call", "--session", "--dest", PORTAL, "--object-path",
         "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.DBus.Mock." + method,
         *args], capture_output=True, text=True, timeout=10, check=True).stdout.strip()
    values = ast.literal_eval(reply.replace("@a(ss) ", "").replace("@as ", ""))
    return values[0] if values else None


class PortalShortcutTest(unittest.TestCase):
    def setUp(self):
        # The interpreter that has the module: a Python of the user's own may come first on PATH.
        python = sys.executable
        if subprocess.run([python, "-c", "import dbusmock"], capture_output=True).returncode:
            python = "/usr/bin/python3"
        self.mock = subprocess.Popen([python, "-m", "dbusmock", "--template", MOCK],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "10", PORTAL], check=True)
        self.home, env = window.fresh_home()
        env.pop("WAYLAND_DISPLAY", None)
        env["XDG_SESSION_TYPE"] = "wayland"
        self.driver = window.Driver(env)

    def tearDown(self):
        self.driver.stop()
        if self.mock.poll() is None:
            self.mock.kill()
            self.mock.wait()
        window.shutil.rmtree(self.home, ignore_errors=True)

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
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        return snapshot["preferences"]["globalShortcut"]

    def test_bind_press_rebind_and_refusals(self):
        self.driver.start(window.ARGS.binary)
        window.poll(lambda: self.driver.script("return document.readyState") == "complete",
                    what="the page")

        # At start the saved shortcut is bound in a portal session of its own.
        [(first, trigger)] = window.poll(lambda: portal("Bound"), what="the first binding")
        self.assertEqual(trigger, "CTRL+SHIFT+f")

        # Changing it in Settings binds the new one in a new session and ends the old one.
        # (Sleep off: near bedtime a focus start waits for the user's confirmation.)
        ok, answer = self.set_preferences(globalShortcut="Ctrl+Alt+PageDown", sleep=False)
        self.assertTrue(ok, answer)
        [(second, trigger)] = portal("Bound")
        self.assertEqual(trigger, "CTRL+ALT+Page_Down")
        self.assertNotEqual(second, first)
        self.assertEqual(portal("Closed"), [first])

        # The desktop reports a press: the focus timer starts.
        def focus_timer():
            ok, snapshot = self.driver.invoke("get_snapshot")
            return snapshot["focus"]["state"] if ok else None

        portal("Press", "toggle-focus")
        timer = window.poll(focus_timer, what="a focus timer")
        self.assertEqual((timer["type"], timer["minutes"]), ("focus", 25))

        # A shortcut the desktop refuses is the answer, and nothing changes.
        portal("Refuse", "true")
        self.assertEqual(self.set_preferences(globalShortcut="Ctrl+Shift+J"),
                         [False, "The shortcut Ctrl+Shift+J was refused by the desktop"])
        self.assertEqual(portal("Bound"), [(second, "CTRL+ALT+Page_Down")])
        self.assertEqual(self.saved_shortcut(), "Ctrl+Alt+PageDown")

        # Without the portal on the bus, as on a desktop that has none.
        self.mock.kill()
        self.mock.wait()
        self.assertEqual(self.set_preferences(globalShortcut="Ctrl+Shift+K"), [False, (
            "The shortcut Ctrl+Shift+K could not be registered: "
            "this desktop offers no global shortcuts")])
        self.assertEqual(self.saved_shortcut(), "Ctrl+Alt+PageDown")

    def test_the_window_works_while_the_desktop_asks_to_confirm_the_shortcut(self):
        # A desktop may show the user a dialog before it answers the binding; the program starts
        # and answers meanwhile, and the shortcut is bound once the desktop answers.
        portal("Hold", "true")
        self.driver.start(window.ARGS.binary)
        window.poll(lambda: self.driver.script("return document.readyState") == "complete",
                    what="the page")
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertEqual(portal("Bound"), [])
        portal("Hold", "false")
        [(_, trigger)] = window.poll(lambda: portal("Bound"), what="the binding")
        self.assertEqual(trigger, "CTRL+SHIFT+f")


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
