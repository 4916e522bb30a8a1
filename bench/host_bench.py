#!/usr/bin/env python3
"""Host figures against a bare WebKitGTK window measured in the same run.

Cold start to the first frame the page renders with its data, proportional memory (PSS) of the
process tree with the window shown and hidden, CPU while hidden and while Today and Sleep are shown,
executable size. Tolvik draws its page without GPU compositing, so the bare window runs twice:
drawn the same way (the ratio the targets judge) and with WebKit's default drawing. The programs'
rounds alternate, so a busy moment of the machine falls on all of them. Tolvik also starts once
more on the store benchmark's ten-year folder. Run it through bench/host_bench.sh, which builds
and starts a private desktop session.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from window_test import Driver, is_viewable, poll, tray_host, x11  # noqa: E402

# The second animation frame after the page rendered its data itself: Tolvik's shell puts in a
# view once the first snapshot arrived, the bare page writes the JSON it fetched.
RENDERED = {"Tolvik": "document.querySelector('.view')",
            "Bare": "document.getElementById('out')?.textContent !== 'waiting'"}
FIRST_FRAME = """const done = arguments[arguments.length - 1];
    const rendered = () => %s;
    const frame = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    if (rendered()) frame();
    else new MutationObserver((_, observer) => {
      if (!rendered()) return;
      observer.disconnect();
      frame();
    }).observe(document, {childList: true, subtree: true, characterData: true});"""


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_CACHE_HOME=os.path.join(home, "cache"))


# (row name, window title, binary argument, extra arguments)
PROGRAMS = (("Tolvik", "Tolvik", "tolvik", []),
            ("alike", "Bare", "bare", ["--no-compositing"]),
            ("default", "Bare", "bare", []))


def start_session(driver, binary, name, extra):
    capabilities = {"alwaysMatch": {"browserName": name, "webkitgtk:browserOptions": {
        "binary": binary, "args": ["--automation", *extra]}}}
    driver.session = driver.call("POST", "/session", {"capabilities": capabilities})["sessionId"]
    poll(lambda: driver.call("POST", driver.s("/execute/async"),
                             {"script": FIRST_FRAME % RENDERED[name], "args": []}, timeout=60),
         timeout=120, interval=0.005, what="the first frame")


def use_folder(home, env, binary, folder):
    """Points the preferences of a home at a data folder, as the setup does (a first start writes
    them)."""
    driver = Driver(env)
    try:
        start_session(driver, binary, "Tolvik", [])
    finally:
        driver.stop()
    path = os.path.join(home, "data", "app.tolvik.desktop", "preferences.json")
    with open(path) as file:
        preferences = json.load(file)
    preferences.update(dataFolder=folder, realData=True)
    with open(path, "w") as file:
        json.dump(preferences, file, indent=2)


def first_frame_ms(binary, name, extra, folder=None):
    home = tempfile.mkdtemp(prefix="tolvik-bench-")
    env = fresh_env(home)
    try:
        if folder:
            use_folder(home, env, binary, folder)
        driver = Driver(env)
        try:
            start = time.monotonic()
            start_session(driver, binary, name, extra)
            return (time.monotonic() - start) * 1000
        finally:
            driver.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def shown_cpu(binary, pages, settle, cpu_seconds):
    """CPU of the process tree while the window shows each page, in % of a core."""
    home = tempfile.mkdtemp(prefix="tolvik-bench-")
    driver = Driver(fresh_env(home))
    try:
        start_session(driver, binary, "Tolvik", [])
        pid = int(x11("xdotool", "getwindowpid", str(poll(lambda: [
            int(w) for w in x11("xdotool", "search", "--name", "^Tolvik$").stdout.split()
            if is_viewable(int(w))], what="the window")[0])).stdout)
        # A fresh folder opens the setup wizard over the page; Escape closes it unsaved.
        driver.call("POST", driver.s("/execute/sync"), {"script": "window.dispatchEvent("
                    "new KeyboardEvent('keydown', {key: 'Escape'}))", "args": []})
        figures = {}
        for page in pages:
            driver.call("POST", driver.s("/execute/sync"), {"script": (
                "document.querySelector(arguments[0]).click()"),
                "args": [f'.nav-item[data-view="{page}"]']})
            time.sleep(settle)
            before = cpu_ticks(tree(pid))
            time.sleep(cpu_seconds)
            used = cpu_ticks(tree(pid)) - before
            figures[page] = 100.0 * used / os.sysconf("SC_CLK_TCK") / cpu_seconds
        return figures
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


def rollup_kib(pids, key):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as file:
                for line in file:
                    if line.startswith(key + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def pss_kib(pids):
    return rollup_kib(pids, "Pss")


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
        shown_rss = rollup_kib(tree(process.pid), "Rss")
        subprocess.run([close_helper, str(window)], check=True)
        poll(lambda: not is_viewable(window), what="the window to hide")
        time.sleep(settle)
        hidden = pss_kib(tree(process.pid))
        hidden_rss = rollup_kib(tree(process.pid), "Rss")
        before = cpu_ticks(tree(process.pid))
        time.sleep(cpu_seconds)
        used = cpu_ticks(tree(process.pid)) - before
        cpu = 100.0 * used / os.sysconf("SC_CLK_TCK") / cpu_seconds
        return shown, hidden, cpu, shown_rss, hidden_rss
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
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--cpu-seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--years-folder", help="the store benchmark's ten-year folder")
    parser.add_argument("--out")
    args = parser.parse_args()

    binaries = {"tolvik": args.tolvik, "bare": args.bare}
    frames = {row: [] for row, *_ in PROGRAMS}
    idle = {row: [] for row, *_ in PROGRAMS}
    years = []
    for _ in range(args.runs):
        for row, title, binary, extra in PROGRAMS:
            frames[row].append(first_frame_ms(binaries[binary], title, extra))
        if args.years_folder:
            years.append(first_frame_ms(args.tolvik, "Tolvik", [], args.years_folder))
    # Closing hides the window only where a tray host can bring it back, as on most desktops.
    host = tray_host()
    try:
        for _ in range(args.idle_runs):
            for row, title, binary, extra in PROGRAMS:
                idle[row].append(idle_figures(binaries[binary], title, extra, args.close_helper,
                                              args.settle, args.cpu_seconds))
    finally:
        host.stop()
    shown = [shown_cpu(args.tolvik, ("Today", "Sleep"), args.settle, args.cpu_seconds)
             for _ in range(args.idle_runs)]

    def spread(values, show):
        return f"{show(statistics.median(values))} ({show(min(values))}–{show(max(values))})"

    def row(figure, values, show, target, ratios=True):
        cells = [spread(values["Tolvik"], show)]
        for bare in ("alike", "default"):
            cells.append(spread(values[bare], show))
            if ratios:
                ratio = statistics.median(values["Tolvik"]) / statistics.median(values[bare])
            cells.append(f"{ratio:.2f}×" if ratios else "")
        return f"| {figure} | " + " | ".join(cells) + f" | {target} |"

    def pick(index):
        return {name: [figures[index] for figures in runs] for name, runs in idle.items()}

    def ms(value):
        return f"{value:.0f} ms"

    def mib(kib):
        return f"{kib / 1024:.1f} MiB"

    def percent(cpu):
        return f"{cpu:.2f} %"

    lines = [
        "| figure | Tolvik | bare window, drawn alike | ratio | bare window, WebKit's default "
        "drawing | ratio | target |",
        "|---|---|---|---|---|---|---|",
        row(f"cold start to the first frame the page renders with its data (median of "
            f"{args.runs}, range)", frames, ms, "≤ 1.5×"),
        row(f"PSS of the process tree, window shown (median of {args.idle_runs})", pick(0), mib,
            "≤ 1.3×"),
        row("PSS of the process tree, window hidden", pick(1), mib, "≤ 1.3×"),
        row("RSS of the process tree, window shown", pick(3), mib, ""),
        row("RSS of the process tree, window hidden", pick(4), mib, ""),
        row(f"CPU while hidden ({args.cpu_seconds:.0f} s)", pick(2), percent, "< 0.5 % of a core",
            ratios=False),
    ]
    for page in ("Today", "Sleep"):
        lines.append(f"| CPU while {page} is shown ({args.cpu_seconds:.0f} s) | "
                     f"{spread([figures[page] for figures in shown], percent)} | | | | | |")
    if years:
        lines.append(f"| cold start to the first frame, ten-year folder (median of {args.runs}) | "
                     f"{spread(years, ms)} | | | | | |")
    lines.append(f"| executable size (stripped / as built) | "
                 f"{stripped_size(args.tolvik) / 1048576:.1f} MiB / "
                 f"{os.path.getsize(args.tolvik) / 1048576:.1f} MiB | | | | | |")
    write_report("\n".join(lines), args.out)


def write_report(report, out):
    print(report)
    if out:
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "w") as file:
            file.write(report + "\n")


if __name__ == "__main__":
    main()
