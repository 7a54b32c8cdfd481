#!/usr/bin/env bash
# Times a scan run of ZarnGG over a folder of archived images against
# `unzip -t` over the same folder, in one run, and prints both side by side.
#   bench/zip_bench.sh [ZarnGG binary] [number of archives] [rounds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/ZarnGG}"
count="${2:-300}"
rounds="${3:-3}"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
command -v unzip >/dev/null || { echo "unzip is not installed" >&2; exit 1; }
py="$(command -v /usr/bin/python3 || command -v python3)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/images" "$work/program"
cp "$exe" "$work/program/ZarnGG"

# Images of 128 to 512 KiB, half random and half repeating patterns, so that
# deflate has work to do; each in its own archive, as collections keep them.
"$py" - "$work/images" "$count" <<'PY'
import os, random, sys, zipfile
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
for i in range(count):
    size = rng.choice((128, 256, 512)) * 1024
    data = bytearray()
    while len(data) < size:
        data += rng.randbytes(4096) if rng.random() < 0.5 else bytes([rng.randrange(256)]) * 4096
    data = data[:size]
    data[0x7FF0:0x7FF8] = b"TMR SEGA"
    data[0x7FFF] = 0x4C
    with zipfile.ZipFile(os.path.join(folder, "image %03d.zip" % i), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("image %03d.gg" % i, bytes(data))
PY

archived=$(du -sk "$work/images" | cut -f1)
inflated=$(unzip -l "$work/images/*.zip" 2>/dev/null | awk '/ files?$/ {n += $1} END {print int(n / 1024)}')

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }

zarn_times=()
unzip_times=()
for ((r = 0; r < rounds; r++)); do
  rm -f "$work/images/GGScan.txt"
  t0=$(now)
  (cd "$work/images" && "$work/program/ZarnGG" scan quiet </dev/null >/dev/null 2>&1)
  t1=$(now)
  (cd "$work/images" && unzip -tqq '*.zip' </dev/null >/dev/null 2>&1)
  t2=$(now)
  zarn_times+=("$(calc "$t1 - $t0")")
  unzip_times+=("$(calc "$t2 - $t1")")
done
lines=$(wc -l <"$work/images/GGScan.txt")

zarn=$(best "${zarn_times[@]}")
unz=$(best "${unzip_times[@]}")
echo "$count archives, ${archived} KiB archived, ${inflated} KiB inflated; best of $rounds rounds"
printf '%-26s %10s %12s\n' "" "seconds" "MiB/s out"
printf '%-26s %10.3f %12.1f\n' "ZarnGG scan (CRC+listing)" "$zarn" "$(calc "$inflated / 1024 / $zarn")"
printf '%-26s %10.3f %12.1f\n' "unzip -t (inflate+CRC)" "$unz" "$(calc "$inflated / 1024 / $unz")"
echo "listing lines written: $lines"
