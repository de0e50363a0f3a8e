#!/usr/bin/env python3
"""run_once.py OUT CMD...: runs CMD once and writes to OUT one line
"WALL CPU MAXRSS_KB STATUS": wall and CPU (user + sys of CMD and its children)
seconds to the tenth of a millisecond, which /usr/bin/time rounds to the
hundredth. The peak RSS still comes from /usr/bin/time, which starts CMD from
a process of its own size: a child forked from this interpreter would carry
the interpreter's pages into the count."""
import resource
import subprocess
import sys
import tempfile
import time

out, argv = sys.argv[1], sys.argv[2:]
with tempfile.NamedTemporaryFile("r", prefix="run_once.") as rss:
    # Differences: what this process's own start-up left in the children's
    # account (a launcher that ran commands before it) is not CMD's.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv).returncode
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    lines = rss.read().split()
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
with open(out, "w") as f:
    f.write(f"{wall:.4f} {cpu:.4f} {lines[-1] if lines else 0} {status}\n")
