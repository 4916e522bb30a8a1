#!/usr/bin/env python3
"""Round trips through the real window against the same commands run in-process.

`get_snapshot` and a `set_task` that ticks and unticks a task, timed in the page from invoke to the
parsed answer, on the starter folder and on the store benchmark's ten-year folder; the floor is
bench/command_bench.cpp (the same commands in-process, their answers written as JSON), run before
and after the window in the same run. bench/host_bench.sh runs it after the host benchmark.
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
from window_test import Driver  # noqa: E402
from host_bench import fresh_env, start_session, use_folder, write_report  # noqa: E402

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


def spread(values):
    return f"{statistics.median(values):.0f} ms ({min(values):.0f}–{max(values):.0f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolvik", required=True)
    parser.add_argument("--command-bench", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--settle", type=float, default=5)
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
    write_report("\n".join(lines), args.out)


if __name__ == "__main__":
    main()
