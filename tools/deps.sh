#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, when missing.
#   deps.sh run    building and running the program
#   deps.sh test   that, and everything the tests use (the default)
#   deps.sh windows  the cross build for Windows and Wine
#                  (without the packages Debian only recommends)
#   deps.sh source   unpacking Debian source packages (tools/debian_source.sh)
set -euo pipefail
run=(g++ cmake make zlib1g-dev libisal-dev libexpat1-dev libarchive-dev liblzma-dev)
test=(libgtest-dev zip unzip 7zip python3 clang libclang-rt-14-dev strace groff-base man-db)
windows=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64)
source=(dpkg-dev xz-utils)
options=()
case "${1:-test}" in
  run) pkgs=("${run[@]}") ;;
  test) pkgs=("${run[@]}" "${test[@]}") ;;
  windows) pkgs=("${windows[@]}"); options=(--no-install-recommends) ;;
  source) pkgs=("${source[@]}"); options=(--no-install-recommends) ;;
  *) echo "usage: deps.sh [run|test|windows|source]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${options[@]}" "${missing[@]}"
fi
