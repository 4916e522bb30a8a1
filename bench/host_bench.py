#!/usr/bin/env python3
"""Host figures against a bare WebKitGTK window measured in the same run.

Cold start to the first frame showing a snapshot, proportional memory (PSS) of the process tree
with the window shown and hidden, CPU while hidden, executable size. Tolvik draws its page without
GPU compositing, so the bare window runs twice: drawn the same way (the ratio the targets judge) and
with WebKit's default drawing. Run it through bench/host_bench.sh, which builds and starts a
private desktop session.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from window_test import Driver, is_viewable, poll, x11  # noqa: E402

FIRST_FRAME = {
    "Tolvik": """const done = arguments[arguments.length - 1];
        window.tolvikHost.invoke('get_snapshot')
          .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));""",
    "Bare": """const done = arguments[arguments.length - 1];
        fetch('bare://localhost/data.json').then(r => r.json())
          .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));""",
}


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_CACHE_HOME=os.path.join(home, "cache"))


# (row name, window title, binary argument, extra arguments)
PROGRAMS = (("Tolvik", "Tolvik", "tolvik", []),
            ("alike", "Bare", "bare", ["--no-compositing"]),
            ("default", "Bare", "bare", []))


def first_frame_ms(binary, name, extra):
    home = tempfile.mkdtemp(prefix="tolvik-bench-")
    driver = Driver(fresh_env(home))
    try:
        capabilities = {"alwaysMatch": {"browserName": name, "webkitgtk:browserOptions": {
            "binary": binary, "args": ["--automation", *extra]}}}
        start = time.monotonic()
        driver.session = driver.call("POST", "/session", {"capabilities": capabilities})["sessionId"]
        poll(lambda: driver.call("POST", driver.s("/execute/async"),
                                 {"script": FIRST_FRAME[name], "args": []}, timeout=10),
             interval=0.005, what="the first frame")
        return (time.monotonic() - start) * 1000
    finally:
        driver.stop()
        shutil.rmtree(home, ignore_errors=True)


def tree(pid):
    """The process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as file:
                    parent = int(file.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as file:
                for line in file:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as file:
                fields = file.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total


def idle_figures(binary, title, extra, close_helper, settle, cpu_seconds):
    home = tempfile.mkdtemp(prefix="tolvik-bench-")
    process = subprocess.Popen([binary, *extra], env=fresh_env(home), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = poll(lambda: [int(w) for w in x11("xdotool", "search", "--pid", str(process.pid),
                                                   "--name", f"^{title}$").stdout.split()
                               if is_viewable(int(w))], what=f"the {title} window")[0]
        time.sleep(settle)
        shown = pss_kib(tree(process.pid))
        subprocess.run([close_helper, str(window)], check=True)
        poll(lambda: not is_viewable(window), what="the window to hide")
        time.sleep(settle)
        hidden = pss_kib(tree(process.pid))
        before = cpu_ticks(tree(process.pid))
        time.sleep(cpu_seconds)
        used = cpu_ticks(tree(process.pid)) - before
        cpu = 100.0 * used / os.sysconf("SC_CLK_TCK") / cpu_seconds
        return shown, hidden, cpu
    finally:
        process.kill()
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def stripped_size(binary):
    with tempfile.NamedTemporaryFile() as copy:
        subprocess.run(["strip", "-o", copy.name, binary], check=True)
        return os.path.getsize(copy.name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolvik", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--close-helper", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu-seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--out")
    args = parser.parse_args()

    binaries = {"tolvik": args.tolvik, "bare": args.bare}
    frames = {row: statistics.median(first_frame_ms(binaries[binary], title, extra)
                                     for _ in range(args.runs))
              for row, title, binary, extra in PROGRAMS}
    idle = {row: idle_figures(binaries[binary], title, extra, args.close_helper, args.settle,
                              args.cpu_seconds)
            for row, title, binary, extra in PROGRAMS}

    def row(figure, values, show, target, ratios=True):
        cells = [show(values["Tolvik"])]
        for bare in ("alike", "default"):
            cells.append(show(values[bare]))
            cells.append(f"{values['Tolvik'] / values[bare]:.2f}×" if ratios else "")
        return f"| {figure} | " + " | ".join(cells) + f" | {target} |"

    def pick(index):
        return {name: figures[index] for name, figures in idle.items()}

    lines = [
        "| figure | Tolvik | bare window, drawn alike | ratio | bare window, WebKit's default "
        "drawing | ratio | target |",
        "|---|---|---|---|---|---|---|",
        row(f"cold start to first frame with a snapshot (median of {args.runs})", frames,
            lambda ms: f"{ms:.0f} ms", "≤ 1.5×"),
        row("PSS of the process tree, window shown", pick(0), lambda kib: f"{kib / 1024:.1f} MiB",
            "≤ 1.3×"),
        row("PSS of the process tree, window hidden", pick(1), lambda kib: f"{kib / 1024:.1f} MiB",
            "≤ 1.3×"),
        row(f"CPU while hidden ({args.cpu_seconds:.0f} s)", pick(2), lambda cpu: f"{cpu:.2f} %",
            "< 0.5 % of a core", ratios=False),
        f"| executable size (stripped / as built) | {stripped_size(args.tolvik) / 1048576:.1f} MiB / "
        f"{os.path.getsize(args.tolvik) / 1048576:.1f} MiB | | | | | |",
    ]
    report = "\n".join(lines)
    print(report)
    if args.out:
        os.makedirs(os.path.dirname(args.out), exist_ok=True)
        with open(args.out, "w") as file:
            file.write(report + "\n")


if __name__ == "__main__":
    main()
