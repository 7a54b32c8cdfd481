#!/usr/bin/env bash
# Builds ZarnGG (when needed) and runs it in the current folder with the given words.
# While something is built (all of it the first time, a few minutes) its
# progress shows on standard error; when nothing needs building, only the
# program speaks. Standard output is the program's alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
"$root/tools/deps.sh" run >&2
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
else
  echo "Building ZarnGG in $build (the first build takes a few minutes)" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >&2
fi
# The steps that run at every build (the include check, targets already
# built) say nothing; what is compiled or linked, and every error, shows.
cmake --build "$build" -j"$(nproc)" --target ZarnGG 2>&1 |
  awk '!/Built target |Checking includes against / { print; fflush() }' >&2
exec "$build/ZarnGG" "$@"
