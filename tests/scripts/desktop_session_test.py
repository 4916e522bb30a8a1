#!/usr/bin/env python3
"""scripts/desktop-session on a machine with a desktop installed: its display stays up between
clients, its bus starts none of the machine's services (the desktop portal among them), and nothing
the session started outlives it, mounts included. Each session's output must close when its
command ends, as ctest waits for that.
    desktop_session_test.py
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import uuid
from unittest import mock

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SESSION = os.path.join(ROOT, "scripts", "desktop-session")
DOCUMENT_PORTAL = "/usr/libexec/xdg-document-portal"
# Generous: only a session that never closes its output should reach it.
TIMEOUT = 120


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    # Reaped before the open, or between the open and the read (the kernel answers ESRCH).
    except (FileNotFoundError, ProcessLookupError):
        return False


def mounts_under(folder):
    with open("/proc/self/mountinfo") as info:
        points = [line.split()[4] for line in info]
    return [point for point in points if point == folder or point.startswith(folder + "/")]


class AliveTest(unittest.TestCase):
    def test_only_a_running_process_is_alive(self):
        def end(process):
            process.kill()
            os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)

        def reap(process):
            process.kill()
            process.wait()

        real_open = open
        # (state, done before alive() opens the process's stat, done between the open and the
        # read, as when the session's end reaps it meanwhile; alive)
        cases = [
            ("running", None, None, True),
            ("a zombie", end, None, False),
            ("reaped", reap, None, False),
            ("reaped while its stat is read", None, reap, False),
        ]
        for state, before, between, expected in cases:
            process = subprocess.Popen(["sleep", "600"])
            try:
                if before:
                    before(process)

                def open_then(path, *args, **kwargs):
                    file = real_open(path, *args, **kwargs)
                    if between:
                        between(process)
                    return file

                with self.subTest(state), mock.patch("builtins.open", open_then):
                    self.assertEqual(alive(process.pid), expected)
            finally:
                process.kill()
                process.wait()


class DesktopSessionTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tolvik-session-test-")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        # The machine's own runtime folder and data folders, with a service of "the desktop" in
        # them; and a mark to find whatever a failed session left behind.
        self.mark = "TOLVIK_SESSION_TEST_" + uuid.uuid4().hex
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
                        XDG_DATA_HOME=os.path.join(self.folder, "data"),
                        XDG_DATA_DIRS=os.path.join(self.folder, "system") + ":/usr/share",
                        **{self.mark: "1"})

    def tearDown(self):
        for point in mounts_under(self.folder):
            subprocess.run(["umount", "-l", point], capture_output=True)
        for pid in self.marked_processes():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.folder, ignore_errors=True)

    def marked_processes(self):
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if f"{self.mark}=1".encode() in environ.read().split(b"\0"):
                        found.append(int(entry))
            except (OSError, ValueError):
                pass
        return found

    def session(self, script):
        """Runs a shell script in a desktop session; answers its output once that closed."""
        process = subprocess.Popen([SESSION, "bash", "-c", script], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            output, _ = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            self.fail(f"the session's output was still open {TIMEOUT} s after it started")
        self.assertEqual(process.returncode, 0, output)
        return output

    def test_the_bus_starts_none_of_the_machines_services(self):
        started = os.path.join(self.folder, "started")
        for folder in ("data", "system"):
            services = os.path.join(self.folder, folder, "dbus-1", "services")
            os.makedirs(services)
            with open(os.path.join(services, f"app.tolvik.Test{folder}.service"), "w") as file:
                file.write(f"[D-BUS Service]\nName=app.tolvik.Test{folder}\n"
                           f"Exec=/bin/sh -c 'echo {folder} >>{started}; exec sleep 600'\n")
        output = self.session("""
            gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
              --method org.freedesktop.DBus.ListActivatableNames
            for name in app.tolvik.Testdata app.tolvik.Testsystem org.freedesktop.portal.Desktop; do
              gdbus call --session --timeout 30 --dest "$name" --object-path / \
                --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || echo "no $name"
            done""")
        activatable = re.findall(r"'([^']+)'", output)
        self.assertEqual([name for name in activatable if "portal" in name or "Test" in name], [])
        for name in ("app.tolvik.Testdata", "app.tolvik.Testsystem",
                     "org.freedesktop.portal.Desktop"):
            self.assertIn(f"no {name}", output)
        self.assertFalse(os.path.exists(started))

    def test_the_display_outlives_its_last_client(self):
        # A server that resets when its last client leaves refuses whoever connects meanwhile, as
        # a program starting between two window tests; the reset also drops the root's properties.
        output = self.session("""
            xprop -root -f TOLVIK_SESSION_TEST 8s -set TOLVIK_SESSION_TEST kept
            xprop -root TOLVIK_SESSION_TEST""")
        self.assertIn('TOLVIK_SESSION_TEST(STRING) = "kept"', output)

    def assert_ended(self, output):
        """Nothing the session printed as started is running, and its runtime folder is gone."""
        pids = [int(pid) for pid in re.findall(r"started (\d+)", output)]
        runtime = re.search(r"runtime (\S+)", output).group(1)
        self.assertTrue(pids, output)
        self.assertEqual([pid for pid in pids if alive(pid)], [])
        self.assertEqual(mounts_under(runtime), [])
        self.assertFalse(os.path.exists(runtime))

    def test_a_detached_process_ends_with_the_session(self):
        # It holds the session's output, as a service started by the bus does.
        self.assert_ended(self.session("""
            setsid sleep 600 &
            echo "started $!"
            echo "runtime $XDG_RUNTIME_DIR"
            """))

    @unittest.skipUnless(os.path.exists("/dev/fuse"), "no FUSE device: nothing can be mounted")
    def test_the_document_portal_and_its_mount_end_with_the_session(self):
        # On a bus of its own it does not notice the session's bus end, as when it outlived the
        # session holding the output; its mount is in the session's runtime folder.
        output = self.session(f"""
            dbus-daemon --session --fork --print-address=3 3>"$XDG_RUNTIME_DIR/bus" >/dev/null
            DBUS_SESSION_BUS_ADDRESS=$(head -1 "$XDG_RUNTIME_DIR/bus") {DOCUMENT_PORTAL} &
            echo "started $!"
            echo "runtime $XDG_RUNTIME_DIR"
            for _ in $(seq 1 600); do
              grep -q " $XDG_RUNTIME_DIR/doc " /proc/self/mountinfo && echo mounted && break
              sleep 0.1
            done""")
        self.assertIn("mounted", output)
        self.assert_ended(output)

if __name__ == "__main__":
    unittest.main(verbosity=2)
