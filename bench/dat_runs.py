#!/usr/bin/env python3
"""Whole runs against DATs: seconds and peak memory (/usr/bin/time) of ZarnGG

- `list` in an empty folder with the built-in table, and with a generated
  DAT of 100,000 entries (Logiqx, clrmamepro, and Logiqx zipped);
- `list` with 100 MB hostile DATs (one giant attribute, millions of tiny
  games, deep nesting, entity expansion, a ZIP bomb as the DAT member):
  each must stop with its error or load, within the run's memory;
- `listd` over the large collection of bench/collection.py with the
  built-in table and with a DAT of the same 434 entries, interleaved round
  by round (best of the rounds after one unmeasured round), and the ratio.

    bench/dat_runs.py [--rounds N] [--work DIR] [BINARY]

With no binary, build/ZarnGG of this tree runs. Figures only; no test.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1 << 20


def write_chunks(path, parts):
    with open(path, "w") as f:
        for p in parts:
            f.write(p)


def big_dat(path, n, kind):
    if os.path.exists(path):
        return
    def logiqx():
        yield '<?xml version="1.0"?>\n<datafile>\n\t<header>\n\t\t<name>Bench</name>\n\t\t<version>1</version>\n\t</header>\n'
        for i in range(n):
            name = "Bench Game %d (1995)(Publisher)(US)" % i
            yield ('\t<game name="%s">\n\t\t<description>%s</description>\n\t\t<rom name="%s.gg" size="262144" '
                   'crc="%08x" md5="0123456789abcdef0123456789abcdef" sha1="0123456789abcdef0123456789abcdef01234567"/>'
                   '\n\t</game>\n' % (name, name, name, (i * 2654435761) & 0xFFFFFFFF))
        yield "</datafile>\n"
    def clrmamepro():
        yield 'clrmamepro (\n\tname "Bench"\n\tversion 1\n)\n'
        for i in range(n):
            yield ('game (\n\tname "Bench Game %d (1995)(Publisher)(US)"\n\trom ( name "Bench Game %d.gg" size 262144 '
                   'crc %08x md5 0123456789abcdef0123456789abcdef sha1 0123456789abcdef0123456789abcdef01234567 )\n)\n'
                   % (i, i, (i * 2654435761) & 0xFFFFFFFF))
    write_chunks(path, logiqx() if kind == "logiqx" else clrmamepro())


def hostile(work):
    """name -> path of the 100 MB hostile DATs (made once)."""
    size = 100 * MB
    files = {}
    def make(name, parts):
        path = os.path.join(work, name)
        files[name] = path
        if not os.path.exists(path):
            write_chunks(path, parts())
    make("giant-attribute.dat", lambda: ['<datafile><game name="'] + ["a" * MB] * 100 + ['"/></datafile>'])
    def tiny():
        yield "<datafile>"
        line = '<game name="g%d"><rom crc="%08x"/></game>'
        total, i = 0, 0
        while total < size:
            chunk = "".join(line % (j, j) for j in range(i, i + 10000))
            total += len(chunk)
            i += 10000
            yield chunk
        yield "</datafile>"
    make("tiny-games.dat", tiny)
    make("deep-nesting.dat", lambda: ["<a>" * (MB // 3)] * 100)
    make("entities.dat", lambda: ['<!DOCTYPE d [<!ENTITY a "' + "x" * 1000 + '">]><d>'] + ["&a;" * (MB // 4)] * 100 +
         ["</d>"])
    path = os.path.join(work, "bomb.zip")
    files["bomb.zip"] = path
    if not os.path.exists(path):
        # A member that inflates from well under 1 MB to 600 MB of a DAT.
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            with z.open("bomb.dat", "w", force_zip64=False) as m:
                m.write(b"<datafile>")
                block = b" " * MB
                for _ in range(600):
                    m.write(block)
    return files


def run(exe, cwd, words):
    """(seconds, peak MiB, status, first line of standard error after the banner)."""
    memfile = cwd + ".peak"
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memfile, exe] + words, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    t = time.perf_counter() - t0
    with open(memfile) as f:
        peak = int(f.read().split()[-1]) / 1024.0
    lines = [l for l in p.stderr.splitlines() if l.startswith(("Bad DAT", "Cannot read DAT"))]
    return t, peak, p.returncode, (lines[0] if lines else "")


def program(work, name, exe, dat):
    prog = os.path.join(work, "prog-" + name)
    os.makedirs(prog, exist_ok=True)
    shutil.copy(exe, os.path.join(prog, "ZarnGG"))
    with open(os.path.join(prog, "ZarnInfo.cfg"), "w") as f:
        f.write("[GG]\n" + ("DAT=%s\n" % dat if dat else ""))
    return os.path.join(prog, "ZarnGG")


def clean(folder, prog):
    for n in os.listdir(folder):
        if n.endswith((".txt", "GGMiss.dat")):
            os.remove(os.path.join(folder, n))
    for n in os.listdir(os.path.dirname(prog)):
        if n.endswith(".db"):
            os.remove(os.path.join(os.path.dirname(prog), n))


def table_dat(path):
    """The built-in table's 434 entries as a Logiqx DAT."""
    lines = ['<?xml version="1.0"?>\n<datafile><header><name>Table</name><version>1</version></header>\n']
    with open(os.path.join(HERE, "..", "database", "data", "gamegear-dumps.txt")) as f:
        for line in f:
            crc, name = line[:8], line[9:].rstrip("\n")
            name = name.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
            lines.append('<game name="%s"><rom name="%s.gg" crc="%s"/></game>\n' % (name, name, crc))
    lines.append("</datafile>\n")
    write_chunks(path, lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--work", default="/var/tmp/zarn-dat-runs")
    ap.add_argument("binary", nargs="?", default=os.path.join(HERE, "..", "build", "ZarnGG"))
    a = ap.parse_args()
    work = os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    exe = os.path.abspath(a.binary)
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)

    print("list in an empty folder")
    print("%-34s %9s %9s %7s  %s" % ("DAT", "seconds", "peak MiB", "status", "error"))
    big = os.path.join(work, "bench100k.dat")
    big_dat(big, 100000, "logiqx")
    big_text = os.path.join(work, "bench100k-clrmamepro.dat")
    big_dat(big_text, 100000, "clrmamepro")
    big_zip = os.path.join(work, "bench100k.zip")
    if not os.path.exists(big_zip):
        with zipfile.ZipFile(big_zip, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(big, "bench100k.dat")
    cases = [("none (built-in table)", None), ("100,000 entries, Logiqx", big),
             ("100,000 entries, clrmamepro", big_text), ("100,000 entries, Logiqx zipped", big_zip)]
    cases += [("hostile: " + n, p) for n, p in sorted(hostile(work).items())]
    for label, dat in cases:
        prog = program(work, "list", exe, dat)
        clean(empty, prog)
        t, peak, status, err = min(run(prog, empty, ["list"]) for _ in range(3))
        print("%-34s %9.3f %9.1f %7d  %s" % (label, t, peak, status, err.replace(work + "/", "")))

    collection = os.path.join(work, "large")
    if not os.path.exists(collection + ".done"):
        shutil.rmtree(collection, ignore_errors=True)
        print("building the large collection ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "collection.py"), collection, "large"], check=True)
        open(collection + ".done", "w").close()
    table = os.path.join(work, "table.dat")
    table_dat(table)
    progs = [("built-in table", program(work, "builtin", exe, None)), ("DAT of the 434", program(work, "dat", exe, table))]
    best = {label: (1e9, 0.0) for label, _ in progs}
    for r in range(a.rounds + 1):
        for label, prog in progs:
            clean(collection, prog)
            t, peak, status, _ = run(prog, collection, ["listd"])
            if status != 0:
                sys.exit("%s failed (%d)" % (label, status))
            if r > 0 and t < best[label][0]:
                best[label] = (t, peak)
    print("\nlistd over the large collection (best of %d rounds)" % a.rounds)
    for label, _ in progs:
        print("%-34s %9.3f %9.1f" % (label, best[label][0], best[label][1]))
    print("%-34s %9.2fx" % ("DAT / built-in", best["DAT of the 434"][0] / best["built-in table"][0]))


if __name__ == "__main__":
    main()
