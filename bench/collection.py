#!/usr/bin/env python3
"""Builds a benchmark collection of Game Gear images, the same bytes on every
run: one forged image for each of the 434 known dumps of the built-in table,
random unknown images beside them, about 30 % of all images each in its own
deflated ZIP archive, spread over the folders asked for.

    collection.py FOLDER small|large

small: 634 images (434 known, 200 unknown) in one folder;
large: 4,434 images (434 known, 4,000 unknown) in the folder and 40
sub-folders.
"""
import os
import random
import sys
import zipfile
import zlib

SIZES = (128 * 1024, 256 * 1024, 512 * 1024)
SIZE_WEIGHTS = (0.3, 0.35, 0.35)
ZIPPED = 0.30
FORGE_AT = 0x100
SHAPES = {"small": (200, 0), "large": (4000, 40)}


def table_crcs():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "database", "data", "gamegear-dumps.txt")) as f:
        return [int(line[:8], 16) for line in f if line.strip()]


def gg_image(rng, size):
    data = bytearray(rng.randbytes(size))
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


def build(folder, shape):
    unknown, subfolders = SHAPES[shape]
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
            path = os.path.join(where, name + ".zip")
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                info = zipfile.ZipInfo(name + ".gg", date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, bytes(data))
        else:
            path = os.path.join(where, name + ".gg")
            with open(path, "wb") as f:
                f.write(data)
        total += os.path.getsize(path)
    return len(images), total, len(folders)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SHAPES:
        sys.exit(__doc__)
    count, size, folders = build(sys.argv[1], sys.argv[2])
    print("%d images, %.0f MB in %d folder(s)" % (count, size / 1e6, folders))
