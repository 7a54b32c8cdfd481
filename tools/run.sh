#!/usr/bin/env bash
# Builds ZarnGG (when needed) and runs it in the current folder with the given words.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target ZarnGG >/dev/null
exec "$root/build/ZarnGG" "$@"
