#!/usr/bin/env python3
"""The real Tolvik window under WebKitWebDriver: page, policy, snapshot, navigation, close, shortcut.

Runs inside scripts/desktop-session (a private X server and session bus).
    window_test.py --binary build/plain/src/tolvik --close-helper build/plain/tests/tolvik_send_close
"""
import argparse
import datetime
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

ARGS = None
APP_URL = "tolvik://localhost/index.html"


def poll(check, timeout=15.0, interval=0.05, what="condition"):
    """Calls check until it answers a true value; fails after the timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except Exception as error:  # the page may still be loading
            last = error
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def x11(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=10)


def window_ids(pid):
    found = x11("xdotool", "search", "--pid", str(pid), "--name", "^Tolvik$")
    return [int(line) for line in found.stdout.split()]


def is_viewable(window):
    info = x11("xwininfo", "-id", str(window)).stdout
    return "Map State: IsViewable" in info


def tray_title(pid):
    """The title of the tray item that the process exports on the session bus, if any."""
    def gdbus(*args):
        return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True,
                              text=True, timeout=10).stdout
    names = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                  "--method", "org.freedesktop.DBus.ListNames")
    for name in [n for n in names.replace("'", " ").replace(",", " ").split() if n.startswith(":")]:
        owner = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        if f"uint32 {pid}," not in owner:
            continue
        title = gdbus("--dest", name, "--object-path", "/org/ayatana/NotificationItem/tolvik",
                      "--method", "org.freedesktop.DBus.Properties.Get",
                      "org.kde.StatusNotifierItem", "Title")
        if title:
            return title.strip()
    return None


def dbusmock_python():
    """An interpreter that has python3-dbusmock: a Python of the user's own may come first on PATH."""
    try:
        import dbusmock  # noqa: F401
        return sys.executable
    except ImportError:
        return "/usr/bin/python3"


def gdbus_call(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True,
                          check=True, timeout=10).stdout


class BusStandIn:
    """A python3-dbusmock object that owns a name on the session bus and records the calls of the
    methods given as (name, in signature, out signature)."""

    def __init__(self, name, path, interface, methods=(), properties=()):
        self.name, self.path = name, path
        self.process = subprocess.Popen(
            [dbusmock_python(), "-m", "dbusmock", "--session", name, path, interface],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "10", name], check=True,
                       timeout=15)
        for method, in_signature, out_signature in methods:
            self.mock("AddMethod", "", method, in_signature, out_signature, "")
        for prop, value in properties:
            self.mock("AddProperty", "", prop, value)

    def mock(self, method, *args):
        return gdbus_call("--dest", self.name, "--object-path", self.path, "--method",
                          "org.freedesktop.DBus.Mock." + method, *args)

    def calls(self, method):
        """The arguments of every call of the method so far, as gdbus prints them."""
        return self.mock("GetMethodCalls", method)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def tray_host():
    """A stand-in tray host, as KDE or GNOME's AppIndicator extension run."""
    return BusStandIn("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.kde.StatusNotifierWatcher",
                      methods=[("RegisterStatusNotifierItem", "s", "")],
                      properties=[("IsStatusNotifierHostRegistered", "<true>"),
                                  ("ProtocolVersion", "<0>")])


class Driver:
    """A small W3C WebDriver client over the standard library."""

    def __init__(self, env, stderr=subprocess.DEVNULL):
        """stderr: where the driver's output goes, and with it the program's."""
        self.port = free_port()
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"], env=env,
            stdout=subprocess.DEVNULL, stderr=stderr)
        poll(lambda: self._status(), what="WebKitWebDriver")
        self.session = None

    def _status(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=1):
            return True

    def call(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
            headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return json.loads(reply.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            value = json.loads(error.read() or b"{}").get("value", {})
            raise RuntimeError(f"{method} {path}: {value}") from None

    def start(self, binary):
        capabilities = {"alwaysMatch": {
            "browserName": "Tolvik",
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}
        self.session = self.call("POST", "/session", {"capabilities": capabilities})["sessionId"]

    def s(self, path):
        return f"/session/{self.session}{path}"

    def script(self, source, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": source, "args": list(args)})

    def invoke(self, command, args=None):
        """Runs a host command from the page; answers (ok, value)."""
        return self.call("POST", self.s("/execute/async"), {"script": """
            const done = arguments[arguments.length - 1];
            window.tolvikHost.invoke(arguments[0], arguments[1] || undefined)
              .then(value => done([true, value]), error => done([false, String(error)]));
        """, "args": [command, args]})

    def end_session(self):
        if self.session:
            try:
                self.call("DELETE", self.s(""))
            finally:
                self.session = None

    def stop(self):
        try:
            self.end_session()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class LoopbackServer(http.server.ThreadingHTTPServer):
    """Counts the requests that reach it; none should."""

    def __init__(self):
        self.requests = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests += 1
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b"<p>outside</p>")

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()


def fresh_home():
    """An empty home folder and the environment that points the program into it."""
    home = tempfile.mkdtemp(prefix="tolvik-gui-")
    return home, dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                      XDG_CONFIG_HOME=os.path.join(home, "config"),
                      XDG_CACHE_HOME=os.path.join(home, "cache"))


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.home, self.env = fresh_home()
        # Closing hides the window into the tray only where a tray host shows the icon.
        self.tray_host = tray_host()
        self.driver = Driver(self.env)
        self.pid = None

    def tearDown(self):
        self.driver.stop()
        self.tray_host.stop()
        if self.pid and os.path.exists(f"/proc/{self.pid}"):
            os.kill(self.pid, 9)
        shutil.rmtree(self.home, ignore_errors=True)

    def open_window(self):
        self.driver.start(ARGS.binary)
        poll(lambda: self.driver.script("return !!window.tolvikHost && document.readyState") ==
             "complete", what="the page")
        windows = poll(lambda: [w for w in self.all_tolvik_windows() if is_viewable(w)],
                       what="the main window")
        self.window = windows[0]
        self.pid = int(x11("xdotool", "getwindowpid", str(self.window)).stdout)

    def all_tolvik_windows(self):
        found = x11("xdotool", "search", "--name", "^Tolvik$")
        return [int(line) for line in found.stdout.split()]

    def preferences_path(self):
        return os.path.join(self.home, "data", "app.tolvik.desktop", "preferences.json")

    def close_window(self):
        subprocess.run([ARGS.close_helper, str(self.window)], check=True, timeout=10)
        poll(lambda: not is_viewable(self.window), what="the window to hide")

    def end_and_expect_exit(self):
        self.driver.end_session()
        poll(lambda: not os.path.exists(f"/proc/{self.pid}") or
             open(f"/proc/{self.pid}/stat").read().split()[2] == "Z", what="the program to end")

    def test_page_snapshot_navigation_close_and_exit(self):
        self.open_window()
        self.assertEqual(self.driver.call("GET", self.driver.s("/url")), APP_URL)
        # The policy is in force: an inline script added later does not run.
        self.assertEqual(self.driver.script("""
            const s = document.createElement('script');
            s.textContent = 'window.injected = 1';
            document.head.appendChild(s);
            return String(window.injected);"""), "undefined")

        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertEqual(snapshot["settings"]["habits"]["tasks"], ["First habit"])
        self.assertEqual(snapshot["preferences"]["globalShortcut"], "CommandOrControl+Shift+F")
        self.assertEqual(self.driver.invoke("get_snapshot "), [False, "Command get_snapshot  not found"])
        self.assertEqual(self.driver.invoke("plugin:process|exit"),
                         [False, "plugin:process|exit is not allowed"])
        # The test build, like every build so far, names no release host.
        self.assertEqual(self.driver.invoke("plugin:updater|check"), [False, (
            "Updates are not configured in this build: it has no release endpoint or public key.")])
        # The runtime thread replaces the start-up title with the day's text on its first pass.
        self.assertRegex(poll(lambda: tray_title(self.pid), what="the tray item"), r"^\(<'.+'>,\)$")

        server = LoopbackServer()
        # A refused load never finishes; do not wait long for it.
        self.driver.call("POST", self.driver.s("/timeouts"), {"pageLoad": 1500})
        try:
            for target in ["file:///etc/hostname", f"http://127.0.0.1:{server.server_port}/"]:
                with self.subTest(target=target):
                    try:
                        self.driver.call("POST", self.driver.s("/url"), {"url": target}, timeout=10)
                    except (RuntimeError, TimeoutError, OSError):
                        pass  # the refused load may end the command with an error
                    self.assertEqual(self.driver.call("GET", self.driver.s("/url")), APP_URL)
                    self.assertEqual(self.driver.invoke("plugin:app|version"), [True, "0.4.0"])
            self.assertEqual(server.requests, 0)
        finally:
            server.shutdown()

        self.close_window()
        self.assertTrue(os.path.exists(f"/proc/{self.pid}"), "closing only hides the window")
        self.assertEqual(self.driver.invoke("plugin:app|version"), [True, "0.4.0"])
        self.end_and_expect_exit()

    def test_shortcut_shows_the_hidden_window_once_with_focus_off(self):
        # A first start writes the default preferences; then the focus feature is switched off.
        self.open_window()
        self.driver.script("localStorage.setItem('tolvik.section-open.Test', '1')")
        self.end_and_expect_exit()
        with open(self.preferences_path()) as file:
            preferences = json.load(file)
        preferences["features"]["focus"] = False
        with open(self.preferences_path(), "w") as file:
            json.dump(preferences, file, indent=2)

        self.open_window()
        self.assertEqual(self.driver.script("return localStorage.getItem('tolvik.section-open.Test')"),
                         "1", "site data is kept between starts")
        self.driver.script("""
            window.shown = 0;
            document.addEventListener('visibilitychange', () => {
              if (document.visibilityState === 'visible') window.shown += 1;
            });""")
        self.close_window()
        poll(lambda: self.driver.script("return document.visibilityState") == "hidden",
             what="the page to be hidden")
        x11("xdotool", "key", "ctrl+shift+f")
        poll(lambda: is_viewable(self.window), what="the window to show")
        poll(lambda: self.driver.script("return window.shown") == 1, what="one show")
        time.sleep(0.5)  # a second show would arrive within this time
        self.assertEqual(self.driver.script("return window.shown"), 1)
        self.end_and_expect_exit()

    def test_mutate_writes_and_the_shortcut_starts_and_stops_the_timer(self):
        self.open_window()
        # A lone surrogate, which the page's JSON.stringify escapes and the host cannot read, is
        # answered, and the next change goes through.
        answer = self.driver.call("POST", self.driver.s("/execute/async"), {"script": """
            const done = arguments[arguments.length - 1];
            window.tolvikHost.invoke('mutate', {operation: {kind: 'set_task', date: '2026-11-02',
                                                            task: 'Re\\ud800ad', done: true}})
              .then(value => done([true, value]), error => done([false, String(error)]));
        """, "args": []})
        self.assertFalse(answer[0])
        self.assertRegex(answer[1], r"^invalid args `operation` for command `mutate`: "
                                    r"unexpected end of hex escape at line 1 column \d+$")
        ok, result = self.driver.invoke("mutate", {"operation": {
            "kind": "set_task", "date": "2026-11-02", "task": "First habit", "done": True}})
        self.assertTrue(ok, result)
        self.assertEqual(result["snapshot"]["dailyLog"], {"2026-11-02": ["First habit"]})
        ok, snapshot = self.driver.invoke("get_snapshot")
        self.assertTrue(ok, snapshot)
        self.assertEqual(snapshot["dailyLog"], {"2026-11-02": ["First habit"]})
        log = os.path.join(os.path.dirname(self.preferences_path()), ".dev-data",
                           "daily-log-Daily_Tasks.json")
        with open(log) as file:
            self.assertEqual(json.load(file), {"2026-11-02": ["First habit"]})
        self.assertEqual(self.driver.invoke("mutate", {"operation": {"kind": "archive_task",
                                                                     "task": "First habit"}}),
                         [False, "Keep at least one active task"])

        # Near bedtime a focus start waits for the user's confirmation; keep the clock out of it.
        self.end_and_expect_exit()
        with open(self.preferences_path()) as file:
            preferences = json.load(file)
        preferences["features"]["sleep"] = False
        with open(self.preferences_path(), "w") as file:
            json.dump(preferences, file, indent=2)
        self.open_window()

        def focus():
            ok, snapshot = self.driver.invoke("get_snapshot")
            return snapshot["focus"] if ok else None

        self.driver.script("""
            window.awayEvents = [];
            const fnId = window.tolvikHost.register(m => window.awayEvents.push(m.payload));
            return window.tolvikHost.invoke('plugin:event|listen', {event: 'tolvik://away', fnId});""")
        x11("xdotool", "key", "ctrl+shift+f")
        timer = poll(lambda: focus()["state"], what="a focus timer")
        self.assertEqual((timer["type"], timer["minutes"]), ("focus", 25))
        # The runtime thread watches the running focus session for absence and tells the page.
        watched = {"session": timer["start"], "away": False, "awayMinutes": 0}
        poll(lambda: watched in self.driver.script("return window.awayEvents"),
             what="the away event of the session")
        self.assertEqual(self.driver.invoke("away_status"), [True, watched])
        self.assertEqual(self.driver.invoke("away_dismiss", {"session": timer["start"]}),
                         [True, watched])
        x11("xdotool", "key", "ctrl+shift+f")
        poll(lambda: focus()["state"] is None, what="the timer to stop")
        self.assertEqual(list(focus()["sessions"]), [str(timer["start"])])
        ended = {"session": None, "away": False, "awayMinutes": 0}
        poll(lambda: self.driver.script("return window.awayEvents")[-1] == ended,
             what="the away watch to end")
        self.assertEqual(self.driver.invoke("away_status"), [True, ended])
        self.end_and_expect_exit()

    def test_large_answers_arrive_whole_after_changes_and_reloads(self):
        # Years of a log are sent in pieces; the page keeps the ones that do not change.
        self.open_window()
        self.end_and_expect_exit()
        names = ["First habit", 'a"b\\c', "}{][,:", "__proto__", "L\u00e6s \U0001f4d6"]
        start = datetime.date(2021, 1, 1)
        log = {(start + datetime.timedelta(days=day)).isoformat(): [names[day % 5]]
               for day in range(1500)}
        path = os.path.join(os.path.dirname(self.preferences_path()), ".dev-data",
                            "daily-log-Daily_Tasks.json")
        with open(path, "w") as file:
            json.dump(log, file)
        self.open_window()

        def answer(command, args=None, keep=None):
            """The page's answer as the host's JSON text would parse, kept on the page if named."""
            value = self.driver.call("POST", self.driver.s("/execute/async"), {"script": """
                const done = arguments[arguments.length - 1];
                window.tolvikHost.invoke(arguments[0], arguments[1] || undefined).then(value => {
                  if (arguments[2]) window[arguments[2]] = value;
                  done([true, JSON.stringify(value)]);
                }, error => done([false, String(error)]));
            """, "args": [command, args, keep]})
            self.assertTrue(value[0], value[1])
            return json.loads(value[1])

        self.assertEqual(answer("get_snapshot", keep="before")["dailyLog"], log)
        day = "2023-03-03"
        result = answer("mutate", {"operation": {"kind": "set_task", "date": day,
                                                 "task": "First habit", "done": True}})
        expected = result["snapshot"]["dailyLog"]
        self.assertIn("First habit", expected[day])
        self.assertEqual({key: value for key, value in expected.items() if key != day},
                         {key: value for key, value in log.items() if key != day})
        after = answer("get_snapshot", keep="after")
        self.assertEqual(after["dailyLog"], expected)
        self.assertEqual(list(after["dailyLog"]), sorted(log))
        # Proof that pieces were kept: an untouched day is the very array sent before.
        self.assertTrue(self.driver.script(
            "return window.before.dailyLog['2021-01-01'] === window.after.dailyLog['2021-01-01']"
            " && window.before.dailyLog !== window.after.dailyLog"))
        self.driver.script("location.reload()")
        poll(lambda: self.driver.script("return !!window.tolvikHost && !window.after"),
             what="the new page")
        self.assertEqual(answer("get_snapshot"), after)
        self.end_and_expect_exit()

    def test_damaged_preferences_stop_the_start_with_a_message(self):
        folder = os.path.dirname(self.preferences_path())
        os.makedirs(folder)
        with open(self.preferences_path(), "w") as file:
            file.write("{ not json")
        process = subprocess.Popen([ARGS.binary], env=self.env, stderr=subprocess.PIPE, text=True)
        self.pid = process.pid
        try:
            closed = []

            def close_what_shows():
                # The message dialog ends the program; the main window, if still up, only hides.
                for window in x11("xdotool", "search", "--pid", str(process.pid)).stdout.split():
                    if process.poll() is None and is_viewable(int(window)):
                        subprocess.run([ARGS.close_helper, window], timeout=10)
                        closed.append(window)
                return process.poll() is not None

            poll(close_what_shows, interval=0.3, what="the program to end after its message")
            self.assertTrue(closed, "the program waited for its message to be closed")
            self.assertNotEqual(process.wait(timeout=15), 0)
            self.assertIn("Tolvik could not start: ", process.stderr.read())
        finally:
            if process.poll() is None:
                process.kill()


def main():
    """Reads the program's and the close helper's paths, then runs the tests of the script started."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--close-helper", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.binary = os.path.abspath(ARGS.binary)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
