#!/usr/bin/env python3
"""Whole-program timings of etape1 and etape2 at a large size.

Makes N stays (default 1,000,000): a link file and an SRHA chaining file
(srhab.$$$.srt, in stay order) of N lines, then with chaingen the ANO-HOSP and
HOSP-PMSI files of N records each. Times etape1 on those, sorts its ANO-PMSI
file on the stay number as sort job 6 would, times etape2, and gives each time
as a ratio to the floor measured in the same run: each of the program's inputs
copied once with dd bs=1M (reading them and writing as much in user space).
Wall and CPU (user + sys) times are the best of --runs; the instructions come
from one run under callgrind (--no-callgrind skips it); the load average is
printed since other work on the machine inflates wall times.
Usage: bench_chaining.py PROGRAM_DIR [--stays N] [--runs R] [--keep DIR] [--no-callgrind]
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def best_of(runs, argv, cwd=None, before=None):
    """Best wall and best CPU (user + sys) seconds of argv over runs."""
    wall = cpu = None
    for _ in range(runs):
        if before:
            before()
        r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(argv, cwd=cwd, check=True)
        t = time.perf_counter() - t
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        c = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
        wall = t if wall is None else min(wall, t)
        cpu = c if cpu is None else min(cpu, c)
    return wall, cpu


def dd_floor(copy_dir, inputs):
    """The floor's command: each input copied once with dd bs=1M."""
    script = ('k=0; for f; do dd if="$f" of="%s/floor.$k" bs=1M status=none; k=$((k+1)); done; '
              'rm -f "%s"/floor.*' % (copy_dir, copy_dir))
    return ["sh", "-c", script, "sh"] + inputs


def instructions(argv, cwd, before=None):
    """User-space instructions of argv, from one run under callgrind."""
    if not shutil.which("valgrind"):
        return None
    if before:
        before()
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                       cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            for line in f:
                if line.startswith("summary:"):
                    return int(line.split()[1])
    return None


def report(name, wall, cpu, ir, floor, floor_cpu, mb, n):
    irs = "n/a" if ir is None else f"{ir:,} instructions ({ir / n:,.0f} per stay)"
    print(f"{name}: {wall:.3f} s wall, {cpu:.3f} s CPU, {irs}")
    print(f"  floor (dd of its inputs, {mb:.0f} MB): {floor:.3f} s wall, {floor_cpu:.3f} s CPU")
    print(f"  {name} / floor: {wall / floor:.2f} (wall), {cpu / floor:.2f} (CPU against the floor wall)")


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program_dir")
    ap.add_argument("--stays", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keep")
    ap.add_argument("--no-callgrind", action="store_true")
    a = ap.parse_args()
    prog = os.path.abspath(a.program_dir)
    root = a.keep or tempfile.mkdtemp(prefix="bench_chaining_")
    wks = os.path.join(root, "wks")
    copy_dir = os.path.join(root, "copy")
    os.makedirs(wks, exist_ok=True)
    os.makedirs(copy_dir, exist_ok=True)
    for name in ("etape1", "etape2", "libcrclavix.so"):
        shutil.copy(os.path.join(prog, name), root)

    rng = random.Random(1)
    n = a.stays
    link, srha, rha = [], [], []
    for i in range(n):
        stay = b"%07d" % (i + 1)
        link.append(stay + (b"%014d" % rng.randrange(10**14)).ljust(20))
        days = rng.randrange(1, 200)
        monday = b"%02d%02d%04d" % (rng.randrange(1, 29), rng.randrange(1, 13), rng.choice((2009, 2010)))
        srha.append(stay + monday + b"012010" + b"750712184M31240" + b"%07d" % (i + 1) + b"1" +
                    b"%03d" % days + b"8687101010101" + b"%03d" % days + b"01" + b"%03d" % days + b"014")
        rha.append(b"750712184M3124" + b"%07d" % (i + 1) + b"0" * 60)
    write_lines(os.path.join(root, "link.txt"), link)
    write_lines(os.path.join(wks, "srhab.$$$.srt"), srha)
    write_lines(os.path.join(wks, "bench.rha.orig"), rha)
    del link, srha, rha
    subprocess.run([os.path.join(prog, "chaingen"), "--link", os.path.join(root, "link.txt"),
                    "--ano-hosp", os.path.join(wks, "anohosp1.srt"),
                    "--hosp-pmsi", os.path.join(wks, "hospmsi1.srt")], check=True)

    ano_hosp, hosp_pmsi = os.path.join(wks, "anohosp1.srt"), os.path.join(wks, "hospmsi1.srt")
    inputs1 = [ano_hosp, hosp_pmsi]
    for f in inputs1:  # warm the page cache
        with open(f, "rb") as fh:
            while fh.read(1 << 20):
                pass
    load0 = os.getloadavg()
    floor1 = best_of(a.runs, dd_floor(copy_dir, inputs1))
    argv1 = [os.path.join(root, "etape1"), ano_hosp, hosp_pmsi]
    e1 = best_of(a.runs, argv1, cwd=root)
    ir1 = None if a.no_callgrind else instructions(argv1, root)

    # Sort job 6: ANO-PMSI on the stay number (positions 22-28).
    with open(os.path.join(wks, "ANO-PMSI.$$$"), "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    lines.sort(key=lambda l: l[22:29])
    write_lines(os.path.join(wks, "ano-pmsi.$$$.srt"), lines)
    del lines

    rha = os.path.join(wks, "bench.rha")
    fresh_rha = lambda: shutil.copy(os.path.join(wks, "bench.rha.orig"), rha)
    fresh_rha()
    inputs2 = [os.path.join(wks, "ano-pmsi.$$$.srt"), os.path.join(wks, "srhab.$$$.srt"), rha]
    floor2 = best_of(a.runs, dd_floor(copy_dir, inputs2))
    argv2 = [os.path.join(root, "etape2"), "bench"]
    e2 = best_of(a.runs, argv2, cwd=root, before=fresh_rha)
    ir2 = None if a.no_callgrind else instructions(argv2, root, before=fresh_rha)

    size = lambda paths: sum(os.path.getsize(p) for p in paths) / 1e6
    load = lambda l: " ".join(f"{x:.2f}" for x in l)
    print(f"stays: {n}   machine: {os.cpu_count()} cores, {os.uname().sysname} {os.uname().release}")
    print(f"load average: {load(load0)} at the start, {load(os.getloadavg())} at the end; best of {a.runs}")
    report("etape1", *e1, ir1, *floor1, size(inputs1), n)
    report("etape2", *e2, ir2, *floor2, size(inputs2), n)
    if not a.keep:
        shutil.rmtree(root)


if __name__ == "__main__":
    sys.exit(main())
