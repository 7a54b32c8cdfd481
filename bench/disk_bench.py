#!/usr/bin/env python3
"""Whole runs against the speed of the disk and of the work. Builds the
collections of bench/collection.py (once; kept in the work folder) and
times, interleaved round by round, the read floor (`cat` of every image and
archive), `unzip -tqq` of every ZIP archive, and ZarnGG `list`/`scan` on the
small collection and `listd`/`scand` on the large one, for each binary
given, with the ratio to the floors and the peak memory of each run.

Floors: `cat`; every file read into one reused buffer (bench/read_floor.cpp),
the least any program that reads the bytes can take; and the work floor of
each mode (bench/work_floor.cpp, built in the build folder): every file read
and every archive member the mode must inflate inflated, on both cores,
with the program's own reader and library (ISA-L or zlib). A list run
inflates the members the table does not know (the others it knows by their
directory CRC); a scan run inflates them all. "x floor" is the ratio to the
larger of the one-buffer read floor and the mode's work floor.

Warm figures are the best of the rounds after one unmeasured round; when
run as root where the page cache can be dropped, one cold round follows
(caches dropped before every command).

    bench/disk_bench.py [--rounds N] [--work DIR] [--no-cold] [--with-7z]
                        [--work-floor PROGRAM] [LABEL=]BINARY ...

With no binary, build/ZarnGG of this tree is timed. --with-7z adds a copy of
the large collection whose archives are 7z (made by the 7-Zip tool); its
work floor decodes them with sevenz/.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DROP = "/proc/sys/vm/drop_caches"


# The collections: name, shape and archive format of bench/collection.py,
# and the words timed on it.
COLLECTIONS = [("small", "small", "zip", ("list", "scan")), ("large", "large", "zip", ("listd", "scand"))]
SEVEN_ZIP = ("large-7z", "large", "7z", ("listd", "scand"))
# Bumped when collection.py makes other bytes, so that kept ones are rebuilt.
VERSION = 2


def build_collections(work, collections):
    out = {}
    for name, shape, fmt, _ in collections:
        folder = os.path.join(work, name)
        stamp = "%s.v%d.done" % (folder, VERSION)
        if not os.path.exists(stamp):
            shutil.rmtree(folder, ignore_errors=True)
            print("building the %s collection ..." % name, flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "collection.py"), folder, shape, fmt], check=True)
            open(stamp, "w").close()
        files = []
        for dp, dns, fns in os.walk(folder):
            dns.sort()
            for n in sorted(fns):
                if n.endswith((".gg", ".zip", ".7z")):
                    files.append(os.path.relpath(os.path.join(dp, n), folder))
        zip_dirs = sorted({os.path.dirname(f) or "." for f in files if f.endswith(".zip")})
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
        out[name] = (folder, files, zip_dirs, size)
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


def work_floor_list(work, name, files, mode):
    """The work floor's list of one collection and mode: every file read,
    the archives the mode must inflate marked so. The collection names its
    images known or unknown, as the table holds them or not."""
    path = os.path.join(work, "%s.%s.work" % (name, mode))
    with open(path, "w") as f:
        for rel in files:
            archive = rel.endswith((".zip", ".7z"))
            inflate = archive and (mode == "scan" or os.path.basename(rel).startswith("unknown"))
            f.write("%s %s\n" % ("i" if inflate else "r", rel))
    return path


def commands(collections, chosen, binaries, work, work_floor):
    """(collection, label, argv, needs-cleaning program folder)."""
    cmds = []
    floor = read_floor_program(work)
    for name, _, fmt, words in chosen:
        folder, files, zip_dirs, _ = collections[name]
        cmds.append((name, "read floor (cat)", ["cat"] + files, None))
        cmds.append((name, "read floor (1 buffer)", [floor] + files, None))
        if work_floor:
            for mode in ("list", "scan"):
                listed = work_floor_list(work, name, files, mode)
                cmds.append((name, "work floor (%s)" % mode, [work_floor, listed], None))
        if fmt == "zip":
            loop = "; ".join("(cd '%s' && unzip -tqq '*.zip')" % d for d in zip_dirs)
            cmds.append((name, "unzip -tqq", ["sh", "-c", loop], None))
        for label, exe in binaries:
            prog = os.path.join(work, "prog-" + label)
            for w in words:
                cmds.append((name, "%s %s" % (label, w), [os.path.join(prog, "ZarnGG"), w], prog))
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
    print("%-8s %-24s %9s %8s %10s %8s %10s" % ("", "", "seconds", "x cat", "x 1 buffer", "x floor", "peak MiB"))
    cat, one, work = {}, {}, {}
    for (name, label, _, _), (t, _) in zip(cmds, figures):
        if label == "read floor (cat)":
            cat[name] = t
        elif label == "read floor (1 buffer)":
            one[name] = t
        elif label.startswith("work floor ("):
            work[(name, label[12:-1])] = t
    shown = set()
    for (name, label, _, _), (t, mem) in zip(cmds, figures):
        if name not in shown:
            shown.add(name)
            _, files, _, size = collections[name]
            print("%s: %d files, %.0f MB" % (name, len(files), size / 1e6))
        word = label.rpartition(" ")[2]
        mode = "list" if word.startswith("list") else "scan" if word.startswith("scan") else None
        floor = max(one[name], work.get((name, mode), 0)) if mode and not label.startswith(("read", "work")) else None
        shown_floor = "%7.2fx" % (t / floor) if floor else "%8s" % ""
        print("%-8s %-24s %9.3f %7.2fx %9.2fx %s %10.1f"
              % ("", label, t, t / cat[name], t / one[name], shown_floor, mem))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--work", default="/var/tmp/zarn-disk-bench")
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("--with-7z", action="store_true")
    ap.add_argument("--work-floor", default=os.path.join(HERE, "..", "build", "bench", "work_floor"))
    ap.add_argument("binaries", nargs="*")
    a = ap.parse_args()
    if not shutil.which("unzip"):
        sys.exit("unzip is not installed")
    work_floor = a.work_floor if os.access(a.work_floor, os.X_OK) else None
    if not work_floor:
        print("work floors skipped: no %s (cmake --build build --target work_floor)" % a.work_floor)
    chosen = COLLECTIONS + ([SEVEN_ZIP] if a.with_7z else [])
    given = a.binaries or [os.path.join(HERE, "..", "build", "ZarnGG")]
    binaries = []
    for i, arg in enumerate(given):
        label, _, exe = arg.rpartition("=")
        label = label or ("zarn" if len(given) == 1 else "zarn%d" % (i + 1))
        if not os.access(exe, os.X_OK):
            sys.exit("no executable at " + exe)
        binaries.append((label, exe))

    os.makedirs(a.work, exist_ok=True)
    collections = build_collections(a.work, chosen)
    for label, exe in binaries:
        prog = os.path.join(a.work, "prog-" + label)
        shutil.rmtree(prog, ignore_errors=True)
        os.makedirs(prog)
        shutil.copy(exe, os.path.join(prog, "ZarnGG"))
    cmds = commands(collections, chosen, binaries, a.work, work_floor)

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
