#!/usr/bin/env bash
# Builds the DAT readers' fuzzer with the given clang++ and runs it for the
# given number of seconds over a copy of the seed corpus.
#   run_fuzz.sh CLANGXX BUILD_DIR SECONDS [extra libFuzzer flags...]
set -euo pipefail
cxx=$1 build=$2 seconds=$3
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$here"/corpus/* "$work/corpus/"
# A finding leaves its input in the build folder and fails the run.
status=0
"$build/zarn_dat_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/" -print_final_stats=1 "$@" "$work/corpus" || status=$?
exit "$status"
