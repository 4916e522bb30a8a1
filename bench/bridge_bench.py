#!/usr/bin/env python3
"""Round trips through the real window against the same commands run in-process.

`get_snapshot` and a `set_task` that ticks and unticks a task, timed in the page from invoke to the
parsed answer, on the starter folder and on the store benchmark's ten-year folder; the floor is
bench/command_bench.cpp (the same commands in-process, their answers written as JSON), run before
and after the window in the same run. On the ten-year folder also `get_snapshot` after an idle
minute, alternating with one 5 s after the last call, and the program's resident memory after the
first answer, then after full answers (the page says it lost what it held) and reloads.
bench/host_bench.sh runs it after the host benchmark.
"""
import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from window_test import Driver, poll  # noqa: E402
from host_bench import fresh_env, pss_kib, start_session, tree, use_folder, write_report  # noqa: E402

ROUND_TRIP = """const done = arguments[arguments.length - 1];
    const started = performance.now();
    window.tolvikHost.invoke(arguments[0], arguments[1] || undefined)
      .then(() => done(performance.now() - started), error => done(String(error)));"""


def in_process(command_bench, repetitions):
    """Medians in ms of the in-process commands, by benchmark name."""
    out = subprocess.run([command_bench, "--benchmark_format=json",
                          f"--benchmark_repetitions={repetitions}",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    return {entry["run_name"].split("/")[0]: entry["real_time"]
            for entry in json.loads(out)["benchmarks"] if entry.get("aggregate_name") == "median"}


def round_trips(binary, rounds, settle, folder=None, date=None, task=None):
    """Times of get_snapshot and set_task through the window (ms lists)."""
    home = tempfile.mkdtemp(prefix="tolvik-bench-")
    env = fresh_env(home)
    if folder:
        use_folder(home, env, binary, folder)
    driver = Driver(env)
    try:
        start_session(driver, binary, "Tolvik", [])
        times = {"get_snapshot": [], "set_task": []}
        for index in range(rounds + 1):  # the first round warms up (and backs the folder up)
            operation = {"kind": "set_task", "date": date, "task": task, "done": index % 2 == 0}
            calls = [("get_snapshot", None), ("set_task", {"operation": operation})]
            for name, args in calls:
                time.sleep(settle)  # the page's own refresh after a change has ended
                command = "mutate" if name == "set_task" else name
                took = driver.call("POST", driver.s("/execute/async"),
                                   {"script": ROUND_TRIP, "args": [command, args]}, timeout=120)
                if isinstance(took, str):
                    raise RuntimeError(f"{name}: {took}")
                if index:
                    times[name].append(took)
        return times
    finally:
        driver.stop()
        shutil.rmtree(home, ignore_errors=True)


def years_session(binary, folder):
    """A driver whose window is open on the folder, and the home to remove after it."""
    home = tempfile.mkdtemp(prefix="tolvik-bench-")
    env = fresh_env(home)
    use_folder(home, env, binary, folder)
    driver = Driver(env)
    try:
        start_session(driver, binary, "Tolvik", [])
    except BaseException:
        driver.stop()
        shutil.rmtree(home, ignore_errors=True)
        raise
    return driver, home


def snapshot_ms(driver):
    took = driver.call("POST", driver.s("/execute/async"),
                       {"script": ROUND_TRIP, "args": ["get_snapshot", None]}, timeout=300)
    if isinstance(took, str):
        raise RuntimeError(f"get_snapshot: {took}")
    return took


def idle_round_trips(binary, rounds, settle, idle, folder):
    """get_snapshot shortly after the last call and after an idle pause, alternating (ms lists)."""
    driver, home = years_session(binary, folder)
    try:
        snapshot_ms(driver)  # warms up
        times = {"steady": [], "idle": []}
        for _ in range(rounds):
            for kind, pause in (("steady", settle), ("idle", idle)):
                time.sleep(pause)
                times[kind].append(snapshot_ms(driver))
        return times
    finally:
        driver.stop()
        shutil.rmtree(home, ignore_errors=True)


# A piece named that the page does not hold: it drops what it held and says so with its next call,
# which the host then answers whole, as after a reload but in the same page.
FORGET = "window.tolvikHost.__settle(1e12, true, {h: 'none'}, true)"


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as file:
        return next(int(line.split()[1]) for line in file if line.startswith("VmRSS:"))


def command_name(pid):
    with open(f"/proc/{pid}/comm") as file:
        return file.read().strip()


def answers_memory(binary, folder, batches, settle):
    """The program's resident memory and the tree's PSS (KiB) after the first answer and after
    each batch of 10 full answers or 10 reloads."""
    driver, home = years_session(binary, folder)
    try:
        pid = next(p for p in tree(driver.process.pid) if command_name(p) == "tolvik")

        def measure(label):
            time.sleep(settle)
            return label, resident_kib(pid), pss_kib(tree(pid))

        snapshot_ms(driver)
        figures = [measure("the first answer")]
        for batch in range(batches):
            for _ in range(10):
                driver.script(FORGET)
                snapshot_ms(driver)
            figures.append(measure(f"{10 * (batch + 1)} full answers"
                                   + (f" and {10 * batch} reloads" if batch else "")))
            for _ in range(10):
                driver.script("window.benchOldPage = true; location.reload()")
                poll(lambda: driver.script("return !window.benchOldPage && !!window.tolvikHost"
                                           " && !!document.querySelector('.view')"),
                     timeout=120, what="the reloaded page")
                snapshot_ms(driver)
            figures.append(measure(f"{10 * (batch + 1)} full answers and {10 * (batch + 1)} "
                                   "reloads"))
        return figures
    finally:
        driver.stop()
        shutil.rmtree(home, ignore_errors=True)


def spread(values):
    return f"{statistics.median(values):.0f} ms ({min(values):.0f}–{max(values):.0f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolvik", required=True)
    parser.add_argument("--command-bench", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--idle-rounds", type=int, default=5)
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--out")
    args = parser.parse_args()

    today = datetime.date.today().isoformat()
    floors = [in_process(args.command_bench, 5)]
    folder = os.path.join(os.path.dirname(os.path.abspath(args.command_bench)), "store-bench",
                          "years-10")
    years = round_trips(args.tolvik, args.rounds, args.settle, folder, "2025-12-28",
                        "Read a chapter")
    starter = round_trips(args.tolvik, args.rounds, args.settle, None, today, "First habit")
    print("window, ten years:", years, "\nwindow, starter:", starter, flush=True)
    idle = idle_round_trips(args.tolvik, args.idle_rounds, args.settle, args.idle, folder)
    print("window, ten years, steady and after an idle minute:", idle, flush=True)
    memory = [answers_memory(args.tolvik, folder, 2, args.settle)
              for _ in range(args.memory_runs)]
    print("memory:", memory, flush=True)
    floors.append(in_process(args.command_bench, 5))
    floor = {"get_snapshot": statistics.mean(f["BM_GetSnapshotAnswer"] for f in floors),
             "set_task": statistics.mean(f["BM_SetTaskAnswer"] for f in floors)}

    lines = [f"| command | starter folder, window | ten years, window | ten years, in-process "
             f"with its JSON | ratio | target |",
             "|---|---|---|---|---|---|"]
    for name in ("get_snapshot", "set_task"):
        ratio = statistics.median(years[name]) / floor[name]
        lines.append(f"| `{name}` | {spread(starter[name])} | {spread(years[name])} | "
                     f"{floor[name]:.0f} ms | {ratio:.2f}× | ≤ 1.5× (starter < 20 ms) |")
    for kind, when in (("steady", f"{args.settle:.0f} s after the last call"),
                       ("idle", f"after {args.idle:.0f} s idle")):
        ratio = statistics.median(idle[kind]) / floor["get_snapshot"]
        lines.append(f"| `get_snapshot` {when} ({args.idle_rounds} alternating rounds) | | "
                     f"{spread(idle[kind])} | {floor['get_snapshot']:.0f} ms | {ratio:.2f}× | "
                     f"≤ 1.5× |")

    def mib(values):
        return (f"{statistics.median(values) / 1024:.0f} MiB "
                f"({min(values) / 1024:.0f}–{max(values) / 1024:.0f})")

    lines += ["", f"| ten years, after ({args.memory_runs} runs) | the program's resident memory | "
              f"ratio to after the first answer | PSS of the process tree | target |",
              "|---|---|---|---|---|"]
    for index, (label, *_) in enumerate(memory[0]):
        resident = [run[index][1] for run in memory]
        ratios = [run[index][1] / run[0][1] for run in memory]
        lines.append(f"| {label} | {mib(resident)} | {statistics.median(ratios):.2f}× "
                     f"({min(ratios):.2f}–{max(ratios):.2f}) | "
                     f"{mib([run[index][2] for run in memory])} | "
                     f"{'≤ 1.15×' if index == len(memory[0]) - 1 else ''} |")
    write_report("\n".join(lines), args.out)


if __name__ == "__main__":
    main()
