#!/usr/bin/env python3
"""Time from start to exit of `tunewell list` and `tunewell apply` with one simulated unit.

`run` sits in front of every game start, so these two are what a player waits for. Each command
runs a number of times (default 30) in a fresh process, with the simulated unit streaming 1000
values reports per second as a real one does; prints median, 90th percentile and worst in ms.
Usage: bench/tunewell_time.py build/cli/tunewell [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else "build/cli/tunewell"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 30
GOALS = {"list": 150, "apply": 300}


def timed(arguments, environment):
    start = time.perf_counter()
    result = subprocess.run([PROGRAM] + arguments, env=environment, capture_output=True)
    elapsed = (time.perf_counter() - start) * 1000
    if result.returncode != 0:
        sys.exit(f"{' '.join(arguments)} failed ({result.returncode}): {result.stderr.decode()}")
    return elapsed


def main():
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, TUNEWELL_SIMULATE="1", TUNEWELL_SIMULATE_HZ="1000",
                           TUNEWELL_SIMULATE_STATE=folder)
        profile = os.path.join(folder, "profile.xml")
        timed(["get", profile], environment)
        commands = {"list": ["list"], "apply": ["apply", profile]}
        for name, arguments in commands.items():
            times = sorted(timed(arguments, environment) for _ in range(RUNS))
            p90 = times[int(len(times) * 0.9) - 1]
            print(f"tunewell {name}: median {statistics.median(times):.1f} ms, p90 {p90:.1f} ms, "
                  f"worst {times[-1]:.1f} ms over {RUNS} runs (goal under {GOALS[name]} ms)")


main()
