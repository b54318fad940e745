#!/usr/bin/env python3
"""Many small files: `quarnel encrypt -r` against `ccrypt -e -r` on the same tree.

Makes FILES files of SIZE bytes in two folders under a temporary folder (on
the file system of TMPDIR), then for each round encrypts a fresh copy of the
tree with each tool, pinned to the first CPUS processors this process may
use, and prints the times. quarnel puts every container on the device before
it names it; ccrypt syncs nothing. Each quarnel round is decrypted again with
`decrypt -r -O` and compared byte for byte with the tree it came from.

Given several QUARNEL programs (a build before and after a change), each
round runs them in turn on copies of their own, so that their times are
taken under the same load and the same state of the disk; the ratio is the
first one's. The trees of every round are removed only at the end: ext4
without a journal passes over the inodes freed in the last minutes when it
makes a file, so removing a round's trees would slow the next round's
new files (and not ccrypt's, which writes in place).

usage: small_files.py QUARNEL [QUARNEL...] [--files N] [--size BYTES] [--cpus N] [--rounds N]
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

KEY = "small files bench key"


def lay_out(root, files, size):
    for half in ("one", "two"):
        os.makedirs(os.path.join(root, half))
    for i in range(files):
        half = "one" if i % 2 == 0 else "two"
        with open(os.path.join(root, half, f"f{i:05d}"), "wb") as f:
            f.write(os.urandom(size))
    os.sync()


def timed(command, cpus, env=None):
    pinned = sorted(os.sched_getaffinity(0))[:cpus]
    start = time.monotonic()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   preexec_fn=lambda: os.sched_setaffinity(0, pinned))
    return time.monotonic() - start


def same_trees(a, b):
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.diff_files or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compared.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_trees(os.path.join(a, d), os.path.join(b, d)) for d in compared.common_dirs)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("quarnel", nargs="+")
    p.add_argument("--files", type=int, default=2000)
    p.add_argument("--size", type=int, default=4096)
    p.add_argument("--cpus", type=int, default=8)
    p.add_argument("--rounds", type=int, default=3)
    a = p.parse_args()
    if shutil.which("ccrypt") is None:
        sys.exit("small_files.py: ccrypt is not installed")
    env = dict(os.environ, QUARNEL_KEY=KEY)
    cpus = min(a.cpus, len(os.sched_getaffinity(0)))
    print(f"{a.files} files of {a.size} bytes in two folders, {cpus} processors")
    names = ["quarnel encrypt -r"] if len(a.quarnel) == 1 else a.quarnel
    width = max(len(n) for n in names) + 1
    print(f"{'round':>5}  " + "  ".join(f"{n:>{width}}" for n in names) +
          f"  {'ccrypt -e -r':>12}  {'ratio':>6}  restored")
    with tempfile.TemporaryDirectory() as work:
        original = os.path.join(work, "original")
        lay_out(original, a.files, a.size)
        for n in range(1, a.rounds + 1):
            ours, restored = [], True
            for k, quarnel in enumerate(a.quarnel):
                tree = os.path.join(work, f"q{n}-{k}")
                shutil.copytree(original, tree)
                os.sync()
                ours.append(timed([quarnel, "encrypt", "-r", tree], cpus, env))
                back = os.path.join(work, f"back{n}-{k}")
                subprocess.run([quarnel, "decrypt", "-r", "-O", back, tree], check=True, env=env,
                               stderr=subprocess.DEVNULL)
                restored = restored and same_trees(original, back)
            peer_tree = os.path.join(work, f"c{n}")
            shutil.copytree(original, peer_tree)
            os.sync()
            peer = timed(["ccrypt", "-e", "-r", "-K", KEY, peer_tree], cpus)
            print(f"{n:>5}  " + "  ".join(f"{t:>{width - 1}.3f}s" for t in ours) +
                  f"  {peer:>11.3f}s  {ours[0] / peer:>6.2f}  "
                  f"{'byte-identical' if restored else 'DIFFERENT'}")


if __name__ == "__main__":
    main()
