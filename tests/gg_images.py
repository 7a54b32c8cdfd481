"""Game Gear images for the tests that drive the built program from Python:
random bytes with the header the format check looks for ("TMR SEGA" at
0x7FF0, a region byte at 0x7FFF), and, for a known dump, four bytes at 0x100
forged so that the image's CRC-32 is that dump's."""
import random, zlib


def crc(b): return zlib.crc32(b) & 0xffffffff


def forge(data, at, want):
    """Overwrites four bytes at `at` so that the CRC-32 of data is `want`."""
    data = bytearray(data)
    data[at:at + 4] = bytes(4)
    base = crc(data)
    cols = []
    for bit in range(32):
        d = bytearray(data)
        d[at + bit // 8] ^= 1 << (bit % 8)
        cols.append(crc(d) ^ base)
    basis = []  # (vector, combination) kept in echelon form
    for i, v in enumerate(cols):
        m = 1 << i
        for bv, bm in basis:
            if v ^ bv < v: v, m = v ^ bv, m ^ bm
        if v: basis.append((v, m)); basis.sort(reverse=True)
    t, x = base ^ want, 0
    for bv, bm in basis:
        if t ^ bv < t: t, x = t ^ bv, x ^ bm
    assert t == 0
    data[at:at + 4] = x.to_bytes(4, 'little')
    assert crc(data) == want
    return bytes(data)


def image(want=None, seed=0, size=0x8000, region=0x4C):
    """A Game Gear image of `size` bytes (at least 32 KiB) whose CRC-32 is
    `want`, or any when None. The high nibble of `region` is the region the
    scan listing reads: 3 or 5 (J), 4 or 7 (UE), 6 (JUE)."""
    r = random.Random(seed)
    d = bytearray(r.randbytes(size))
    d[0x7FF0:0x7FF8] = b'TMR SEGA'
    d[0x7FFF] = region
    return forge(d, 0x100, want) if want is not None else bytes(d)
