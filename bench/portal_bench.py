#!/usr/bin/env python3
"""Cold start of Tolvik to its first frame with and without the desktop portal on the session bus.

Three buses, each new for every start: the window tests' private bus, which starts no portal; a bus
as a desktop has it (every installed service), where the web view's sandbox starts the portal
during the program's start; and the same bus with the portal already running, as after a login.
The rounds alternate, so a busy moment of the machine falls on all of them. Run it through
bench/host_bench.sh, which builds and starts a private desktop session.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from host_bench import first_frame_ms, write_report  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
PORTAL = "org.freedesktop.portal.Desktop"
# (row name, the bus the start runs on)
BUSES = (("the tests' bus, no portal", []),
         ("a desktop's bus, portal started by the program", ["dbus-run-session", "--"]),
         ("a desktop's bus, portal already running", ["dbus-run-session", "--"]))


def portal_on_bus():
    names = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus",
                            "--method", "org.freedesktop.DBus.ListNames"],
                           capture_output=True, text=True, timeout=30).stdout
    return f"'{PORTAL}'" in names


def one_start(args):
    """Inside one of the buses: starts Tolvik once and prints the time to its first frame."""
    if args.one == 2:
        subprocess.run(["gdbus", "call", "--session", "--timeout", "120", "--dest", PORTAL,
                        "--object-path", "/org/freedesktop/portal/desktop", "--method",
                        "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.Settings",
                        "version"], capture_output=True, check=True, timeout=150)
    ms = first_frame_ms(args.tolvik, "Tolvik", [])
    print(f"{ms} {int(portal_on_bus())}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolvik", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--out")
    parser.add_argument("--one", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one is not None:
        one_start(args)
        return

    frames = [[] for _ in BUSES]
    portal_seen = [0 for _ in BUSES]
    for _ in range(args.runs):
        for index, (_, bus) in enumerate(BUSES):
            answer = subprocess.run(
                [os.path.join(ROOT, "scripts", "session-bus"), *bus, sys.executable, __file__,
                 "--tolvik", args.tolvik, "--one", str(index)],
                capture_output=True, text=True, check=True, timeout=600).stdout.split()
            frames[index].append(float(answer[-2]))
            portal_seen[index] += int(answer[-1])

    base = statistics.median(frames[0])
    lines = ["| bus the program starts on | cold start to the first frame (median, range) | "
             "ratio | starts with the portal on the bus |", "|---|---|---|---|"]
    for (name, _), values, seen in zip(BUSES, frames, portal_seen):
        median = statistics.median(values)
        lines.append(f"| {name} | {median:.0f} ms ({min(values):.0f}–{max(values):.0f}) | "
                     f"{median / base:.2f}× | {seen} of {args.runs} |")
    write_report("\n".join(lines), args.out)


if __name__ == "__main__":
    main()
