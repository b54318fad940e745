"""The shared library against the static one on the cipher rows, and the
Python package's encrypt_bytes of 16 MiB against C++'s EncryptBytes, on one
pinned processor.

    python3 bench/library_forms.py BUILD_DIR [--cpu N] [--rounds R]

BUILD_DIR is a Release build with quarnel-bench-static, quarnel-bench-shared
and libquarnel.so.4 (./run bench library makes it). The two programs run in
turn, round after round, so that a drift of the machine's speed touches
both; each row's figure is the median over the rounds of the processor
time it took (the machine's other work then counts least: a preempted
moment is not charged). The goals: the shared
library within 2% of the static one, Python within 5% of C++.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys

SIXTEEN_MIB = 16 << 20


def run_rows(program: str, cpu: int) -> dict[str, float]:
    """Each row's processor time in seconds from one run of a benchmark program."""
    out = subprocess.run(["taskset", "-c", str(cpu), program, "--benchmark_format=json",
                          "--benchmark_min_time=0.5"], check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {row["name"]: row["cpu_time"] * scale[row["time_unit"]] for row in json.loads(out)["benchmarks"]}


def python_encrypt_bytes(library: str, source: str, cpu: int, repeats: int) -> list[float]:
    """Processor seconds per encrypt_bytes of 16 MiB, as the Python
    package's user calls it with its defaults, each call timed alone (one
    processor: the component starts no worker thread)."""
    code = f"""
import os, sys, time
os.sched_setaffinity(0, {{{cpu}}})
sys.path.insert(0, {os.path.join(source, "bindings", "python")!r})
import quarnel
data = os.urandom({SIXTEEN_MIB})
q = quarnel.Quarnel(key="bench key")
q.encrypt_bytes(data, "bench.bin")
for _ in range({repeats}):
    start = time.process_time()
    q.encrypt_bytes(data, "bench.bin")
    print(time.process_time() - start)
"""
    env = dict(os.environ, QUARNEL_LIBRARY=library)
    out = subprocess.run([sys.executable, "-B", "-c", code], check=True, capture_output=True, text=True,
                         env=env).stdout
    return [float(line) for line in out.split()]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    static = os.path.join(args.build, "bench", "quarnel-bench-static")
    shared = os.path.join(args.build, "bench", "quarnel-bench-shared")
    library = os.path.join(args.build, "libquarnel.so.4")

    times: dict[str, dict[str, list[float]]] = {"static": {}, "shared": {}}
    python: list[float] = []
    for _ in range(args.rounds):
        for form, program in (("static", static), ("shared", shared)):
            for row, seconds in run_rows(program, args.cpu).items():
                times[form].setdefault(row, []).append(seconds)
        python += python_encrypt_bytes(library, source, args.cpu, 5)

    print(f"one processor (cpu {args.cpu}), {args.rounds} rounds, medians of processor time")
    print(f"{'row':32} {'static':>12} {'shared':>12} {'shared/static':>14}")
    worst = 0.0
    for row in times["static"]:
        a, b = statistics.median(times["static"][row]), statistics.median(times["shared"][row])
        ratio = b / a
        if row.startswith("cipher/"):
            worst = max(worst, ratio)
        print(f"{row:32} {a * 1e3:10.3f}ms {b * 1e3:10.3f}ms {ratio:14.3f}")
    cpp = statistics.median(times["shared"]["encrypt_bytes/16777216"])
    py = statistics.median(python)
    print(f"{'python encrypt_bytes/16777216':32} {'':>12} {py * 1e3:10.3f}ms {py / cpp:14.3f}  (against C++ on the shared library)")
    print(f"cipher rows: shared at most {100 * (worst - 1):+.1f}% of static (goal: within 2%)")
    print(f"Python encrypt_bytes: {100 * (py / cpp - 1):+.1f}% of C++ EncryptBytes (goal: within 5%)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
