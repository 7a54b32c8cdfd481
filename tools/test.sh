#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build
# runs the whole suite (the fuzz run included; `ctest -LE fuzz` leaves it out
# locally), then a build with AddressSanitizer and UndefinedBehaviorSanitizer
# and one with ThreadSanitizer (the read-ahead's two threads) run the unit
# and end-to-end tests once more (not the kill-at-every-call crash run,
# which takes long under the sanitizers). Last, tools/windows.sh
# cross-builds ZarnGG.exe and runs the Windows tests under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/tools/deps.sh" test

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build "$root/build" -j"$jobs"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON
cmake --build "$root/build-sanitize" -j"$jobs"
(cd "$root/build-sanitize" && ctest --output-on-failure -j"$jobs" -LE "fuzz|crash")

cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_SANITIZE=thread
cmake --build "$root/build-tsan" -j"$jobs"
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j"$jobs" -LE "fuzz|crash")

"$root/tools/windows.sh"
