#!/usr/bin/env python3
"""Builds a benchmark collection of Game Gear images, the same bytes on every
run: one forged image for each of the 434 known dumps of the built-in table,
unknown images beside them, about 30 % of all images each in its own
archive, spread over the folders asked for.

    collection.py FOLDER small|large [zip|7z]

small: 634 images (434 known, 200 unknown) in one folder;
large: 4,434 images (434 known, 4,000 unknown) in the folder and 40
sub-folders.

The images compress as real ones do, in three kinds: a quarter near-random
(deflate leaves them at about 99 %), half typical (literal-heavy, with runs
and repeats: about 60-67 %), a quarter highly compressible (about 11 %).
Archives are ZIP (deflated, Python's zipfile) or, with 7z, 7z archives made
by the 7-Zip tool (7zz, 7z or 7za) with its defaults: the same images, so
the two collections can be timed against each other.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

SIZES = (128 * 1024, 256 * 1024, 512 * 1024)
SIZE_WEIGHTS = (0.3, 0.35, 0.35)
KINDS = ("near-random", "typical", "compressible")
KIND_WEIGHTS = (0.25, 0.5, 0.25)
ZIPPED = 0.30
FORGE_AT = 0x100
SHAPES = {"small": (200, 0), "large": (4000, 40)}
FORMATS = ("zip", "7z")
# Byte maps onto alphabets of 4 to 64 symbols: literals that Huffman codes
# shorten but that repeat nowhere.
ALPHABETS = {k: bytes((i * 7919 % k) * (256 // k) for i in range(256)) for k in (4, 8, 16, 32, 64)}


def table_crcs():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "database", "data", "gamegear-dumps.txt")) as f:
        return [int(line[:8], 16) for line in f if line.strip()]


def content(rng, size, kind):
    if kind == "near-random":
        d = bytearray(rng.randbytes(size))
        for _ in range(size // 16384):
            at = rng.randrange(size - 2048)
            d[at:at + 2048] = rng.randbytes(2048).translate(ALPHABETS[32])
        return d
    out = bytearray()
    while len(out) < size:
        r = rng.random()
        n = rng.choice((256, 512, 1024, 2048))
        if kind == "typical":
            if r < 0.60:
                out += rng.randbytes(n).translate(ALPHABETS[rng.choice((8, 16, 32))])
            elif r < 0.82 and len(out) > 4 * n:
                at = rng.randrange(len(out) - n)
                out += out[at:at + n]
            elif r < 0.86:
                out += bytes([rng.randrange(256)]) * n
            else:
                out += rng.randbytes(n)
        else:
            if r < 0.45 and len(out) > 4 * n:
                at = rng.randrange(len(out) - n)
                out += out[at:at + n]
            elif r < 0.8:
                out += bytes([rng.randrange(256)]) * n
            else:
                out += rng.randbytes(n).translate(ALPHABETS[4])
    return out[:size]


def gg_image(rng, size):
    data = content(rng, size, rng.choices(KINDS, KIND_WEIGHTS)[0])
    data[0x7FF0:0x7FF8] = b"TMR SEGA"
    data[0x7FFF] = rng.choice((0x3C, 0x4C, 0x5C, 0x6C, 0x7C))
    return data


class Forger:
    """Patches four bytes at FORGE_AT so that an image gets a wanted CRC-32.
    The CRC is affine in those bits, so one solution matrix per size serves
    every image of that size."""

    def __init__(self):
        self.solvers = {}

    def solver(self, size):
        if size not in self.solvers:
            zero = bytes(size)
            base = zlib.crc32(zero)
            cols = []
            for bit in range(32):
                d = bytearray(zero)
                d[FORGE_AT + bit // 8] ^= 1 << (bit % 8)
                cols.append(zlib.crc32(d) ^ base)
            # Gaussian elimination over GF(2): basis vectors with the bit
            # combination that makes each.
            basis = []
            for i, v in enumerate(cols):
                m = 1 << i
                for bv, bm in basis:
                    if v ^ bv < v:
                        v, m = v ^ bv, m ^ bm
                if v:
                    basis.append((v, m))
                    basis.sort(reverse=True)
            self.solvers[size] = basis
        return self.solvers[size]

    def forge(self, data, want):
        data[FORGE_AT:FORGE_AT + 4] = bytes(4)
        t = zlib.crc32(data) ^ want
        x = 0
        for bv, bm in self.solver(len(data)):
            if t ^ bv < t:
                t, x = t ^ bv, x ^ bm
        assert t == 0
        data[FORGE_AT:FORGE_AT + 4] = x.to_bytes(4, "little")
        assert zlib.crc32(data) == want
        return data


def seven_zip():
    for tool in ("7zz", "7z", "7za"):
        if shutil.which(tool):
            return tool
    sys.exit("no 7-Zip tool (7zz, 7z or 7za) is installed")


def write_archive(path, member, data, fmt, tool):
    if fmt == "zip":
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            info = zipfile.ZipInfo(member, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, bytes(data))
        return
    with tempfile.TemporaryDirectory() as t:
        with open(os.path.join(t, member), "wb") as f:
            f.write(data)
        os.utime(os.path.join(t, member), (1577836800, 1577836800))  # 2020-01-01, as the ZIP members
        subprocess.run([tool, "a", "-bso0", "-bsp0", "-t7z", os.path.abspath(path), member], cwd=t, check=True)


def build(folder, shape, fmt="zip"):
    unknown, subfolders = SHAPES[shape]
    tool = seven_zip() if fmt == "7z" else None
    rng = random.Random(14)
    forger = Forger()
    crcs = table_crcs()
    images = [("known %03d" % i, crc) for i, crc in enumerate(crcs)]
    images += [("unknown %04d" % i, None) for i in range(unknown)]
    rng.shuffle(images)
    folders = [folder] + [os.path.join(folder, "Folder %02d" % i) for i in range(subfolders)]
    for f in folders:
        os.makedirs(f, exist_ok=True)
    total = 0
    for n, (name, crc) in enumerate(images):
        size = rng.choices(SIZES, SIZE_WEIGHTS)[0]
        data = gg_image(rng, size)
        if crc is not None:
            forger.forge(data, crc)
        where = folders[n % len(folders)]
        if rng.random() < ZIPPED:
            path = os.path.join(where, name + "." + fmt)
            write_archive(path, name + ".gg", data, fmt, tool)
        else:
            path = os.path.join(where, name + ".gg")
            with open(path, "wb") as f:
                f.write(data)
        total += os.path.getsize(path)
    return len(images), total, len(folders)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[2] not in SHAPES or (len(sys.argv) == 4 and sys.argv[3] not in FORMATS):
        sys.exit(__doc__)
    count, size, folders = build(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else "zip")
    print("%d images, %.0f MB in %d folder(s)" % (count, size / 1e6, folders))
