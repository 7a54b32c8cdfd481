#!/usr/bin/env bash
# Builds a reader's fuzzer with the given clang++ and runs it for the
# given number of seconds over a copy of the seed corpus.
#   run_fuzz.sh CLANGXX BUILD_DIR SECONDS [extra libFuzzer flags...]
# ZARN_FUZZER (zarn_zip_fuzz or zarn_sevenz_fuzz) and ZARN_FUZZ_CORPUS
# (zip/fuzz/corpus or sevenz/fuzz/corpus, in the source tree) choose the
# reader; the ZIP one by default.
set -euo pipefail
cxx=$1 build=$2 seconds=$3
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug >/dev/null
fuzzer=${ZARN_FUZZER:-zarn_zip_fuzz}
seeds="$here/../../${ZARN_FUZZ_CORPUS:-zip/fuzz/corpus}"
cmake --build "$build" --target "$fuzzer" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$seeds"/* "$work/corpus/"
# A finding leaves its input in the build folder and fails the run.
status=0
"$build/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" -print_final_stats=1 "$@" "$work/corpus" || status=$?
exit "$status"
