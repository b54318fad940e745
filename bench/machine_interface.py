#!/usr/bin/env python3
"""What the machine interface costs: `quarnel encrypt` as people run it,
with `--json` and with `--progress=json`, on FILES files of SIZE bytes
(`-r` over one folder) and on one file of BIG bytes.

Each round runs the three forms in turn, the first one moving each round,
on fresh copies of the tree (the files' outputs are written beside them,
so every round makes new files) and on the one large file with --force
into the same output name, pinned to the first CPUS processors. The JSON
written on standard output and standard error is kept in files, as a
wrapper would read it, and every line of it is parsed. The medians and
their ratios to the plain runs are printed; on a loaded machine the
spread between rounds says how far the ratios can be trusted.

usage: machine_interface.py QUARNEL [--files N] [--size BYTES] [--big BYTES] [--cpus N] [--rounds N]
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KEY = "machine interface bench key"
FORMS = [("plain", []), ("--json", ["--json"]), ("--progress=json", ["--progress=json"])]


def timed(command, cpus, env, out, err):
    pinned = sorted(os.sched_getaffinity(0))[:cpus]
    with open(out, "wb") as o, open(err, "wb") as e:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run(command, check=True, env=env, stdout=o, stderr=e,
                       preexec_fn=lambda: os.sched_setaffinity(0, pinned))
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
        return wall, cpu


def parsed_lines(path):
    with open(path, "rb") as f:
        raw = f.read()
    return [json.loads(line) for line in raw.decode("utf-8").splitlines() if line]


def check_json(extra, out, err):
    # --json writes its results on standard output, --progress=json every
    # line of standard error.
    if extra == ["--json"]:
        parsed_lines(out)
    elif extra:
        parsed_lines(err)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("quarnel")
    p.add_argument("--files", type=int, default=2000)
    p.add_argument("--size", type=int, default=4096)
    p.add_argument("--big", type=int, default=256 << 20)
    p.add_argument("--cpus", type=int, default=8)
    p.add_argument("--rounds", type=int, default=5)
    a = p.parse_args()
    env = dict(os.environ, QUARNEL_KEY=KEY)
    cpus = min(a.cpus, len(os.sched_getaffinity(0)))
    load_before = os.getloadavg()
    times = {(case, name): [] for case in ("files", "big") for name, _ in FORMS}
    with tempfile.TemporaryDirectory() as work:
        original = os.path.join(work, "original")
        os.makedirs(original)
        for i in range(a.files):
            with open(os.path.join(original, f"f{i:05d}"), "wb") as f:
                f.write(os.urandom(a.size))
        big = os.path.join(work, "big.bin")
        with open(big, "wb") as f:
            for _ in range(a.big // (1 << 20)):
                f.write(os.urandom(1 << 20))
        os.sync()
        for n in range(a.rounds):
            order = FORMS[n % len(FORMS):] + FORMS[:n % len(FORMS)]
            for name, extra in order:
                tree = os.path.join(work, f"t{n}-{FORMS.index((name, extra))}")
                shutil.copytree(original, tree)
                os.sync()
                out, err = os.path.join(work, "out"), os.path.join(work, "err")
                times[("files", name)].append(
                    timed([a.quarnel, "encrypt", "-r", *extra, tree], cpus, env, out, err))
                check_json(extra, out, err)
                shutil.rmtree(tree)
            for name, extra in order:
                out, err = os.path.join(work, "out"), os.path.join(work, "err")
                times[("big", name)].append(
                    timed([a.quarnel, "encrypt", "--force", *extra, "-o", big + ".qrn", big], cpus, env, out,
                          err))
                check_json(extra, out, err)
    # The processor time (user and system) of the tool moves less than the
    # wall time when other work shares the machine.
    pinned = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:cpus])
    # Other work on the machine moves the figures: say how much there was.
    print(f"{a.rounds} rounds on {cpus} processors ({pinned}); load average "
          f"{load_before[0]:.1f} before, {os.getloadavg()[0]:.1f} after")
    print("medians (min-max) of wall and processor time")
    for case, label in (("files", f"{a.files} files of {a.size} bytes, -r"), ("big", f"one file of {a.big} bytes")):
        print(label)
        bases = [statistics.median(t[k] for t in times[(case, "plain")]) for k in (0, 1)]
        for name, _ in FORMS:
            row = f"  {name:<16}"
            for k, what in ((0, "wall"), (1, "cpu")):
                t = [x[k] for x in times[(case, name)]]
                m = statistics.median(t)
                row += f"  {what} {m:7.3f} s ({min(t):.3f}-{max(t):.3f}) {100 * (m / bases[k] - 1):+6.1f}%"
            print(row)


if __name__ == "__main__":
    sys.exit(main())
