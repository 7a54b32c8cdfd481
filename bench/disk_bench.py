#!/usr/bin/env python3
"""Whole runs against the speed of the disk. Builds the two collections of
bench/collection.py (once; kept in the work folder) and times, interleaved
round by round, the read floor (`cat` of every image and archive),
`unzip -tqq` of every archive, and ZarnGG `list`/`scan` on the small
collection and `listd`/`scand` on the large one, for each binary given, with
the ratio to the read floor (`cat`) and the peak memory of each run. A
second floor reads every file into one reused buffer (bench/read_floor.cpp),
the least any program that reads the bytes can take. Warm figures
are the best of the rounds after one unmeasured round; when run as root
where the page cache can be dropped, one cold round follows (caches dropped
before every command).

    bench/disk_bench.py [--rounds N] [--work DIR] [--no-cold] [LABEL=]BINARY ...

With no binary, build/ZarnGG of this tree is timed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DROP = "/proc/sys/vm/drop_caches"


def build_collections(work):
    out = {}
    for shape in ("small", "large"):
        folder = os.path.join(work, shape)
        stamp = folder + ".done"
        if not os.path.exists(stamp):
            shutil.rmtree(folder, ignore_errors=True)
            print("building the %s collection ..." % shape, flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "collection.py"), folder, shape], check=True)
            open(stamp, "w").close()
        files = []
        for dp, dns, fns in os.walk(folder):
            dns.sort()
            for n in sorted(fns):
                if n.endswith((".gg", ".zip")):
                    files.append(os.path.relpath(os.path.join(dp, n), folder))
        zip_dirs = sorted({os.path.dirname(f) or "." for f in files if f.endswith(".zip")})
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
        out[shape] = (folder, files, zip_dirs, size)
    return out


def run_timed(argv, cwd, work):
    """Wall seconds and peak resident memory (MiB) of one command. The peak
    comes from /usr/bin/time: a child forked by this script would count the
    script's own memory."""
    memfile = os.path.join(work, "peak")
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memfile] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("failed (%d): %s" % (p.returncode, " ".join(argv)))
    with open(memfile) as f:
        return t, int(f.read().split()[-1]) / 1024.0


def clean(folder, prog):
    """What a run leaves (reports, logs, the state file) goes, so every run
    starts alike."""
    for n in os.listdir(folder):
        if n.endswith(".txt"):
            os.remove(os.path.join(folder, n))
    for n in os.listdir(prog):
        if n != "ZarnGG":
            os.remove(os.path.join(prog, n))


def read_floor_program(work):
    """bench/read_floor.cpp, built once into the work folder."""
    exe = os.path.join(work, "read_floor")
    src = os.path.join(HERE, "read_floor.cpp")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
        subprocess.run([os.environ.get("CXX", "c++"), "-O2", "-o", exe, src], check=True)
    return exe


def commands(collections, binaries, work):
    """(collection, label, argv, needs-cleaning program folder)."""
    cmds = []
    floor = read_floor_program(work)
    for shape, words in (("small", ("list", "scan")), ("large", ("listd", "scand"))):
        folder, files, zip_dirs, _ = collections[shape]
        cmds.append((shape, "read floor (cat)", ["cat"] + files, None))
        cmds.append((shape, "read floor (1 buffer)", [floor] + files, None))
        loop = "; ".join("(cd '%s' && unzip -tqq '*.zip')" % d for d in zip_dirs)
        cmds.append((shape, "unzip -tqq", ["sh", "-c", loop], None))
        for label, exe in binaries:
            prog = os.path.join(work, "prog-" + label)
            for w in words:
                cmds.append((shape, "%s %s" % (label, w), [os.path.join(prog, "ZarnGG"), w], prog))
    return cmds


def time_round(cmds, collections, cold, work):
    results = []
    for shape, label, argv, prog in cmds:
        folder = collections[shape][0]
        if prog:
            clean(folder, prog)
        if cold:
            subprocess.run(["sync"], check=True)
            with open(DROP, "w") as f:
                f.write("3\n")
        results.append(run_timed(argv, folder, work))
    return results


def report(title, cmds, collections, figures):
    print("\n" + title)
    print("%-8s %-24s %9s %8s %10s %10s" % ("", "", "seconds", "x cat", "x 1 buffer", "peak MiB"))
    cat, one = {}, {}
    for (shape, label, _, _), (t, _) in zip(cmds, figures):
        if label == "read floor (cat)":
            cat[shape] = t
        elif label == "read floor (1 buffer)":
            one[shape] = t
    shown = set()
    for (shape, label, _, _), (t, mem) in zip(cmds, figures):
        if shape not in shown:
            shown.add(shape)
            _, files, _, size = collections[shape]
            print("%s: %d files, %.0f MB" % (shape, len(files), size / 1e6))
        print("%-8s %-24s %9.3f %7.2fx %9.2fx %10.1f" % ("", label, t, t / cat[shape], t / one[shape], mem))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--work", default="/var/tmp/zarn-disk-bench")
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("binaries", nargs="*")
    a = ap.parse_args()
    if not shutil.which("unzip"):
        sys.exit("unzip is not installed")
    given = a.binaries or [os.path.join(HERE, "..", "build", "ZarnGG")]
    binaries = []
    for i, arg in enumerate(given):
        label, _, exe = arg.rpartition("=")
        label = label or ("zarn" if len(given) == 1 else "zarn%d" % (i + 1))
        if not os.access(exe, os.X_OK):
            sys.exit("no executable at " + exe)
        binaries.append((label, exe))

    os.makedirs(a.work, exist_ok=True)
    collections = build_collections(a.work)
    for label, exe in binaries:
        prog = os.path.join(a.work, "prog-" + label)
        shutil.rmtree(prog, ignore_errors=True)
        os.makedirs(prog)
        shutil.copy(exe, os.path.join(prog, "ZarnGG"))
    cmds = commands(collections, binaries, a.work)

    time_round(cmds, collections, False, a.work)  # warms the page cache
    best = None
    for _ in range(a.rounds):
        r = time_round(cmds, collections, False, a.work)
        best = r if best is None else [(min(x[0], y[0]), max(x[1], y[1])) for x, y in zip(best, r)]
    report("warm page cache, best of %d interleaved rounds" % a.rounds, cmds, collections, best)

    can_drop = os.geteuid() == 0 and os.access(DROP, os.W_OK)
    if a.no_cold:
        pass
    elif not can_drop:
        print("\ncold figures skipped: the page cache cannot be dropped here (needs root and %s)" % DROP)
    else:
        cold = time_round(cmds, collections, True, a.work)
        report("cold page cache (dropped before every command), one round", cmds, collections, cold)


if __name__ == "__main__":
    main()
