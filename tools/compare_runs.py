#!/usr/bin/env python3
"""Runs two ZarnGG binaries over the same fixture collections with many
word combinations and compares console output, exit status and the files
left behind (names and contents).

    tools/compare_runs.py OLD_BINARY NEW_BINARY [workdir] [word filter]

Besides a small collection of every kind of file, the fixture holds what
the read-ahead and the faster inflate must get right: deflated members that
compress, damaged archives of every kind, members whose directory CRC is
wrong, folders of many files between sub-folders, and (with the second
configuration) report files the run writes itself among the images."""
import os, random, shutil, subprocess, sys, zipfile, zlib, hashlib

OLD, NEW = sys.argv[1], sys.argv[2]
WORK = sys.argv[3] if len(sys.argv) > 3 else '/tmp/harness/work'
ONLY = sys.argv[4] if len(sys.argv) > 4 else None

def crc(b): return zlib.crc32(b) & 0xffffffff

def forge(data, at, want):
    data = bytearray(data)
    data[at:at+4] = b'\0\0\0\0'
    base = crc(data)
    cols = []
    for bit in range(32):
        d = bytearray(data); d[at + bit // 8] ^= 1 << (bit % 8)
        cols.append(crc(d) ^ base)
    target = base ^ want
    # solve sum x_i cols_i = target over GF(2)
    rows = [(cols[i], 1 << i) for i in range(32)]
    basis = []
    for v, m in rows:
        for bv, bm in basis:
            if v ^ bv < v: v ^= bv; m ^= bm
        if v: basis.append((v, m)); basis.sort(reverse=True)
    x = 0; t = target
    for bv, bm in basis:
        if t ^ bv < t: t ^= bv; x ^= bm
    assert t == 0
    patch = 0
    for bit in range(32):
        if x >> bit & 1: patch |= 1 << bit
    data[at:at+4] = patch.to_bytes(4, 'little')
    assert crc(data) == want, 'forge failed'
    return bytes(data)

def gg_image(size, seed, region=0x4C):
    r = random.Random(seed)
    d = bytearray(r.randbytes(size))
    if size >= 0x8000:
        d[0x7FF0:0x7FF8] = b'TMR SEGA'; d[0x7FFF] = region
    else:
        d[9:19] = b'GG Nibbles'
    return bytes(d)

def known(crcv, size=256*1024, seed=None):
    return forge(gg_image(size, seed if seed is not None else crcv), 0x100, crcv)

TABLE = [l.rstrip('\n') for l in open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'database', 'data', 'gamegear-dumps.txt'))]
CRCS = [int(l[:8], 16) for l in TABLE]

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f: f.write(data)

def zipit(path, members, stored=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED) as z:
        for n, d in members:
            zi = zipfile.ZipInfo(n, date_time=(2020, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            z.writestr(zi, d)

def build(root, variant):
    r = random.Random(variant)
    c = CRCS
    write(f'{root}/aladdin.GG', known(0x770e95e1))
    write(f'{root}/Aladdin (J).gg', known(0x770e95e1, seed=5))  # same crc, other bytes
    write(f'{root}/copy of aladdin.gg', known(0x770e95e1))
    for i in range(12):
        k = c[r.randrange(len(c))]
        write(f'{root}/game {i:02d}.gg', known(k))
    for i in range(4):
        write(f'{root}/unknown {i}.gg', gg_image(r.choice([32768, 131072, 262144]), 1000 + i, region=r.choice([0x3C,0x4C,0x5C,0x6C,0x7C])))
    write(f'{root}/notgg.gg', bytes(r.randbytes(65536)))
    write(f'{root}/small.gg', b'x' * 100)
    write(f'{root}/header.gg', b'\0' * 512 + known(c[3]))
    zipit(f'{root}/zipped known.zip', [('inner.gg', known(c[10]))])
    zipit(f'{root}/stored known.zip', [('inner.gg', known(c[11]))], stored=True)
    zipit(f'{root}/zipped unknown.zip', [('u.gg', gg_image(65536, 77))])
    zipit(f'{root}/two.zip', [('a.gg', known(c[12])), ('b.gg', known(c[13]))])
    zipit(f'{root}/emu.zip', [('emu.exe', b'MZ' * 100), ('a.gg', known(c[14]))])
    zipit(f'{root}/noimg.zip', [('readme.txt', b'hello')])
    write(f'{root}/broken.zip', b'PK\x03\x04' + r.randbytes(300))
    good = open(f'{root}/zipped known.zip', 'rb').read()
    write(f'{root}/truncated.zip', good[:len(good)//2] + good[-22:])
    write(f'{root}/sub/deep one.gg', known(c[20]))
    write(f'{root}/sub/deeper/deep two.gg', known(c[21]))
    write(f'{root}/sub/inner.zip', b'')
    write(f'{root}/skipme/_noscan.Zarn', b'')
    write(f'{root}/skipme/hidden.gg', known(c[22]))
    write(f'{root}/.hiddendir/h.gg', known(c[23]))
    write(f'{root}/GGRen/already.gg', known(c[24]))
    write(f'{root}/{TABLE[30][9:]}.gg', known(c[30]))   # already canonical
    write(f'{root}/{TABLE[31][9:]}.gg', known(c[32]))   # named as another's target
    write(f'{root}/{TABLE[32][9:]}.gg', known(c[31]))
    write(f'{root}/split.1', known(c[40])[:131072])
    write(f'{root}/split.2', known(c[40])[131072:])
    os.symlink('aladdin.GG', f'{root}/link.gg')
    build_more(root, r)

def compressible(size, seed):
    """Runs, repeats and noise: deflates to real Huffman blocks."""
    r = random.Random(seed)
    d = bytearray()
    while len(d) < size:
        run = 4 + r.randrange(60)
        k = r.randrange(3)
        if k == 0: d += bytes([r.randrange(256)]) * run
        elif k == 1: d += r.randbytes(run)
        elif len(d) > 300:
            f = len(d) - 1 - r.randrange(300)
            for i in range(run): d.append(d[f + i])
    d = d[:size]
    if size >= 0x8000:
        d[0x7FF0:0x7FF8] = b'TMR SEGA'; d[0x7FFF] = 0x4C
    return bytes(d)

def patched(data, at, value):
    d = bytearray(data)
    d[at:at + len(value)] = value
    return bytes(d)

def build_more(root, r):
    c = CRCS
    more = f'{root}/more'
    # Members that compress, known and unknown, over several input chunks.
    for i in range(6):
        img = compressible(r.choice([65536, 131072, 262144]), 500 + i)
        if i % 2 == 0: img = forge(img, 0x100, c[60 + i])
        zipit(f'{root}/packed {i}.zip', [(f'packed {i}.gg', img)])
    base = compressible(131072, 600)
    zipit(f'{more}/base.zip', [('base.gg', base)])
    z = open(f'{more}/base.zip', 'rb').read()
    data_at = 30 + len('base.gg')
    central = z.rfind(b'PK\x01\x02')
    end = z.rfind(b'PK\x05\x06')
    crc_at, csize_at, usize_at = central + 16, central + 20, central + 24
    csize = int.from_bytes(z[csize_at:csize_at + 4], 'little')
    damaged = {
        'wrong crc': patched(z, crc_at, (crc(base) ^ 1).to_bytes(4, 'little')),
        'flipped data': patched(z, data_at + csize // 2, bytes([z[data_at + csize // 2] ^ 0x55])),
        'flipped start': patched(z, data_at + 3, bytes([z[data_at + 3] ^ 0xFF])),
        'bigger size': patched(z, usize_at, (131073).to_bytes(4, 'little')),
        'smaller size': patched(z, usize_at, (131071).to_bytes(4, 'little')),
        'compressed 0': patched(z, csize_at, (0).to_bytes(4, 'little')),
        'compressed short': patched(z, csize_at, (csize - 100).to_bytes(4, 'little')),
        'compressed long': patched(z, csize_at, (csize + 40000).to_bytes(4, 'little')),
        'method 12': patched(z, central + 10, (12).to_bytes(2, 'little')),
        'version 45': patched(z, central + 6, bytes([45])),
        'local past end': patched(z, central + 42, (0xFFFFFF).to_bytes(4, 'little')),
        'cut data': z[:data_at + csize // 3] + z[central:],
        'empty': b'',
        'tiny': b'PK\x05\x06',
        'no end': z[:end],
        'dir past end': patched(z, end + 16, (0x7FFFFFF0).to_bytes(4, 'little')),
        'name past dir': patched(z, central + 28, (200).to_bytes(2, 'little')),
    }
    comment = bytearray(z); comment[-2:] = (1500).to_bytes(2, 'little'); comment += b'c' * 1500
    damaged['long comment'] = bytes(comment)
    for i, (name, b) in enumerate(sorted(damaged.items())):
        write(f'{root}/dmg {i:02d} {name}.zip', b)
        write(f'{more}/dmg {name}.zip', b)
    # Known by a wrong directory CRC (its bytes are another dump).
    zipit(f'{root}/known wrong crc.zip', [('w.gg', known(c[70]))])
    zz = open(f'{root}/known wrong crc.zip', 'rb').read()
    cz = zz.rfind(b'PK\x01\x02')
    write(f'{root}/known wrong crc.zip', patched(zz, cz + 16, c[71].to_bytes(4, 'little')))
    # Many files on both sides of sub-folders.
    for d in range(3):
        for i in range(25):
            name = f'{more}/f{d}/img {i:02d}'
            if i % 3 == 0: zipit(name + '.zip', [(f'i{i}.gg', known(c[100 + d * 25 + i]) if i % 2 else gg_image(32768, 900 + i))])
            else: write(name + '.gg', known(c[100 + d * 25 + i]) if i % 2 else gg_image(32768, 900 + i))
        write(f'{more}/f{d}.gg', known(c[200 + d]))
        write(f'{more}/f{d}z.gg', known(c[210 + d]))
    write(f'{more}/zz last.gg', known(c[220]))
    # Files the run writes itself, present before it starts.
    write(f'{root}/GGScan.txt', known(c[230]))
    write(f'{root}/Zarn_ZIP.txt', b'old line\n' * 200)

CONFIG_TXT = """[GG]
EXT=.gg.txt.zip
"""

CONFIG = """# test config
[GG]
EXT=.gg.1
KEY=0
(J):Japan\\;jgg
(UE)*[!]:USA\\Good
[b:Bad;;N
*:Other\\All
[SMS]
x:y
"""

WORDS = [
    [], ['version'], ['list'], ['listd'], ['scan'], ['scand'], ['scannew'], ['scannewd'], ['scan', 'deep'],
    ['scan', 'quiet'], ['scannew', 'deep', 'quiet'], ['rename'], ['rename', 'changes'], ['rename', 'sep_'],
    ['rename', 'nosep', 'changesnew'], ['rename', 'force63', 'changes-'], ['rename', 'dirs'], ['rename', 'dirs', 'changes'],
    ['move'], ['move', 'changes'], ['inplace'], ['inplace', 'changes'], ['inplace', 'nosep'], ['list', 'changes'],
    ['list', 'changesnew-'], ['list', 'nodb'], ['rename', 'quiet'], ['audit'], ['audit2'], ['audit3'], ['audit4'], ['audit5'],
    ['messcrc'], ['messyears'], ['rename', 'list'], ['sep_', 'nosep', 'rename'], ['dirs', 'inplace'], ['convert', 'list'],
    ['listd', 'quiet'], ['scannewd', 'deep'],
]

def snapshot(root):
    out = []
    for dp, dns, fns in os.walk(root):
        dns.sort()
        for n in sorted(fns + [d for d in dns if os.path.islink(os.path.join(dp, d))]):
            p = os.path.join(dp, n)
            rel = os.path.relpath(p, root)
            if rel == 'prog/ZarnGG': continue
            if os.path.islink(p): out.append((rel, 'link:' + os.readlink(p)))
            else: out.append((rel, hashlib.sha1(open(p, 'rb').read()).hexdigest()))
        for d in dns:
            if not os.listdir(os.path.join(dp, d)): out.append((os.path.relpath(os.path.join(dp, d), root) + '/', 'dir'))
    return out

def run(exe, words, cfg, db, twice):
    shutil.rmtree(WORK, ignore_errors=True)
    coll, prog = f'{WORK}/coll', f'{WORK}/prog'
    os.makedirs(prog)
    build(coll, 1)
    shutil.copy(exe, f'{prog}/ZarnGG')
    if cfg: open(f'{prog}/ZarnInfo.cfg', 'w').write(CONFIG if cfg == 1 else CONFIG_TXT)
    if db: write(f'{prog}/ZarnGG.db', b'ZARN\0\0\0\x05' + CRCS[50].to_bytes(4, 'big') + CRCS[51].to_bytes(4, 'big'))
    res = []
    for _ in range(2 if twice else 1):
        p = subprocess.run([f'{prog}/ZarnGG'] + words, cwd=coll, stdin=subprocess.DEVNULL, capture_output=True,
                           env={'PATH': '/usr/bin:/bin', 'HOME': f'{WORK}/home'})
        res.append((p.returncode, p.stdout, p.stderr))
    return res, snapshot(WORK)

fails = 0; total = 0
for words in WORDS:
    for cfg in (0, 1, 2):
        for db in (False, True):
            for twice in (False, True):
                if ONLY and ONLY not in ' '.join(words): continue
                total += 1
                a = run(OLD, words, cfg, db, twice)
                b = run(NEW, words, cfg, db, twice)
                if a != b:
                    fails += 1
                    print('DIFF', words, 'cfg%d' % cfg if cfg else '', 'db' if db else '', 'twice' if twice else '')
                    for i, (x, y) in enumerate(zip(a[0], b[0])):
                        for k, name in enumerate(['status', 'stdout', 'stderr']):
                            if x[k] != y[k]:
                                print('  run', i, name)
                                xs = x[k].decode(errors='replace').splitlines() if k else [str(x[k])]
                                ys = y[k].decode(errors='replace').splitlines() if k else [str(y[k])]
                                import difflib
                                for l in list(difflib.unified_diff(xs, ys, lineterm=''))[:20]: print('    ' + l)
                    if a[1] != b[1]:
                        sa, sb = set(a[1]), set(b[1])
                        print('  files only old:', sorted(sa - sb)[:10]); print('  files only new:', sorted(sb - sa)[:10])
print(f'{total - fails}/{total} identical')
sys.exit(1 if fails else 0)
