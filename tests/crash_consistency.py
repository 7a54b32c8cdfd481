#!/usr/bin/env python3
"""Kills ZarnGG at every mutating system call of a run over a small messy
collection, re-runs it to completion, and checks after each kill and each
re-run that nothing of the user's was lost or damaged:

- the images are the same multiset of contents (counted once per file, so
  two names of one file are one image), none empty, none partial;
- reports rewritten whole are absent, the old ones or complete new ones;
  appended logs end in a whole line;
- ZarnGG.db is the old file or a complete new one;
- after the re-run: no temporary file of the program is left, and no image
  is left under two names.

Needs strace (its fault injection); with ZARN_EXE pointing at the program."""
import hashlib, os, shutil, stat, subprocess, sys, tempfile, zipfile

EXE = os.environ.get('ZARN_EXE')
STRACE = shutil.which('strace')
if not EXE or not STRACE:
    print('crash consistency: needs ZARN_EXE and strace; skipped')
    sys.exit(77)
TABLE = [l.rstrip('\n') for l in open(os.path.join(os.path.dirname(__file__), '..', 'database', 'data', 'gamegear-dumps.txt'))]

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gg_images

def image(entry, seed):
    return gg_images.image(int(TABLE[entry][:8], 16) if entry is not None else None, seed)

def canonical(entry): return TABLE[entry][9:] + '.gg'

def build(coll):
    os.makedirs(coll)
    files = {
        'aladdin.gg': image(1, 1),
        'aladdin copy.gg': image(1, 1),          # a duplicate
        canonical(2): image(3, 2),               # named as the other's target
        canonical(3): image(2, 3),
        'unknown.gg': image(None, 4),
        'linked.gg': image(5, 5),
    }
    for name, data in files.items():
        with open(os.path.join(coll, name), 'wb') as f: f.write(data)
    os.link(os.path.join(coll, 'linked.gg'), os.path.join(coll, 'twin.gg'))  # one file, two names
    zi = zipfile.ZipInfo('inner.gg', date_time=(2020, 1, 1, 0, 0, 0))
    zi.compress_type = zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(os.path.join(coll, 'zipped.zip'), 'w') as z: z.writestr(zi, image(6, 6))

OWN = ('GGLog.txt', 'GGScan.txt', 'Zarn_ZIP.txt', 'GGHave.txt', 'GGMiss.txt', 'GGDupesG.txt', 'GGDupesL.txt')
# Reports rewritten whole, and how a whole one begins.
REPLACED = {'GGHave.txt': b' You have ', 'GGMiss.txt': b' You are missing ', 'GGDupesG.txt': b''}
APPENDED = ('GGLog.txt', 'GGScan.txt', 'Zarn_ZIP.txt', 'GGDupesL.txt')

def survey(coll):
    """The images as a multiset of (content hash) over distinct files, the
    program's own files, and the names with more than one link."""
    images, seen, own, linked, temporaries = [], set(), {}, [], []
    for dp, dns, fns in os.walk(coll):
        for n in fns:
            p = os.path.join(dp, n)
            st = os.lstat(p)
            if '.zarntmp-' in n: temporaries.append(p); continue
            if dp == coll and n in OWN: own[n] = open(p, 'rb').read(); continue
            if st.st_nlink > 1: linked.append(p)
            if (st.st_dev, st.st_ino) in seen: continue
            seen.add((st.st_dev, st.st_ino))
            images.append(hashlib.sha1(open(p, 'rb').read()).hexdigest())
    return sorted(images), own, linked, temporaries

def valid_database(data, old):
    if data == old: return True
    return len(data) >= 8 and data[:8] == b'ZARN\0\0\0\x05' and (len(data) - 8) % 4 == 0

problems = []

def check(label, coll, program, original, old_db, after_rerun, moves):
    images, own, linked, temporaries = survey(coll)
    if images != original: problems.append(f'{label}: images changed')
    for name, start in REPLACED.items():
        if name in own and not (own[name].startswith(start) and own[name].endswith(b'\n')):
            problems.append(f'{label}: {name} is not whole')
    if own.get('GGDupesG.txt') and not all(l.endswith(b' copies]') for l in own['GGDupesG.txt'].splitlines()):
        problems.append(f'{label}: GGDupesG.txt is not whole')
    for name in APPENDED:
        if name in own and own[name] and not own[name].endswith(b'\n'):
            problems.append(f'{label}: {name} ends in part of a line')
    db_path = os.path.join(program, 'ZarnGG.db')
    if not valid_database(open(db_path, 'rb').read(), old_db): problems.append(f'{label}: ZarnGG.db damaged')
    if after_rerun:
        temporaries += [n for n in os.listdir(program) if n not in ('ZarnGG', 'ZarnGG.db', 'home')]
        if temporaries: problems.append(f'{label}: temporaries left {temporaries}')
        if moves and linked: problems.append(f'{label}: images under two names {linked}')

def run(words, program, coll, inject=()):
    cmd = [STRACE, '-f', '-qq', '-o', '/dev/null'] + [a for i in inject for a in ('-e', 'inject=' + i)] if inject else []
    env = dict(os.environ, HOME=os.path.join(program, 'home'))
    return subprocess.run(cmd + [os.path.join(program, 'ZarnGG')] + words, cwd=coll, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

def count_calls(words, work, syscall, extra):
    program, coll = setup(work)
    log = os.path.join(work, 'trace')
    cmd = [STRACE, '-f', '-qq', '-o', log, '-e', 'trace=' + syscall] + [a for i in extra for a in ('-e', 'inject=' + i)]
    subprocess.run(cmd + [os.path.join(program, 'ZarnGG')] + words, cwd=coll, env=dict(os.environ, HOME=os.path.join(program, 'home')),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return sum(1 for line in open(log) if line.split(' ', 1)[-1].lstrip().startswith(syscall + '('))

OLD_DB = b'ZARN\0\0\0\x05' + int(TABLE[7][:8], 16).to_bytes(4, 'big')

def setup(work):
    shutil.rmtree(work, ignore_errors=True)
    program, coll = os.path.join(work, 'program'), os.path.join(work, 'collection')
    os.makedirs(os.path.join(program, 'home'))
    shutil.copy(EXE, os.path.join(program, 'ZarnGG'))
    with open(os.path.join(program, 'ZarnGG.db'), 'wb') as f: f.write(OLD_DB)
    build(coll)
    return program, coll

MUTATING = ('openat', 'write', 'fsync', 'mkdir', 'renameat2', 'rename', 'link', 'linkat', 'unlink', 'unlinkat')
CASES = [
    (['rename', 'changes'], ()),
    (['inplace', 'changes'], ()),
    (['list'], ()),
    (['rename'], ('renameat2:error=EINVAL',)),   # moves by link, then unlink
    (['inplace'], ('renameat2:error=EINVAL',)),
]

work = tempfile.mkdtemp(prefix='zarn-crash-')
original = None
kills = 0
for words, extra in CASES:
    for syscall in MUTATING:
        n = count_calls(words, work, syscall, extra)
        for when in range(1, n + 1):
            program, coll = setup(work)
            if original is None: original = survey(coll)[0]
            label = f"{' '.join(words)} {'(link then unlink) ' if extra else ''}killed at {syscall} #{when}"
            run(words, program, coll, extra + (f'{syscall}:signal=KILL:when={when}',))
            kills += 1
            moves = words[0] != 'list'
            check(label, coll, program, original, OLD_DB, False, moves)
            run(words, program, coll)
            check(label + ', run again', coll, program, original, OLD_DB, True, moves)
shutil.rmtree(work, ignore_errors=True)
for p in problems[:40]: print(p)
print(f'crash consistency: {kills} kills, {len(problems)} problems')
sys.exit(1 if problems else 0)
