#!/usr/bin/env bash
# Makes the seed archives of the 7z fuzzer (corpus/) with the 7z tool:
# small images packed by every method and filter the reader decodes, solid
# and not, with a folder and an empty file, an empty archive, and encrypted
# ones. The reader's tests read them too (on Windows as well).
#   make_corpus.sh [7z tool]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool=${1:-$(command -v 7zz || command -v 7z || command -v 7za)}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import random
r = random.Random(7)
def image(n, seed):
    r.seed(seed)
    b = bytearray(r.getrandbits(8) for _ in range(n // 3))
    b += bytes(i // 64 % 7 for i in range(n // 3))
    b += bytes(b"Game Gear "[i % 10] for i in range(n - len(b)))
    return bytes(b)
open("a.gg", "wb").write(image(4096, 1))
open("b.gg", "wb").write(image(2048, 2))
open("c.gg", "wb").write(image(1024, 3))
open("e.gg", "wb").write(b"")
PY
mkdir d && cp c.gg d/
out="$here/corpus"
rm -f "$out"/*.7z
pack() { name=$1; shift; "$tool" a -bd -y "$out/$name.7z" "$@" >/dev/null; }
pack lzma2 a.gg
pack lzma -m0=LZMA a.gg b.gg
pack ppmd -m0=PPMd a.gg b.gg
pack bcj_lzma -m0=BCJ -m1=LZMA a.gg
pack bcj2 -mf=BCJ2 a.gg b.gg
pack delta -mf=Delta:4 a.gg
pack deflate -m0=Deflate a.gg
pack bzip2 -m0=BZip2 a.gg
pack copy -mx0 a.gg b.gg
pack solid -ms=on a.gg b.gg d e.gg
pack nonsolid -ms=off a.gg b.gg c.gg
pack plain_header -mhc=off a.gg e.gg d
pack encrypted -psecret a.gg
pack encrypted_header -psecret -mhe=on a.gg
pack empty a.gg && "$tool" d -bd "$out/empty.7z" a.gg >/dev/null
ls -l "$out"
