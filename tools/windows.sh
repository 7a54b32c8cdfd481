#!/usr/bin/env bash
# The Windows build: installs what it needs, cross-builds
# build-windows/ZarnGG.exe with MinGW-w64 and runs the Windows tests under
# Wine (the unit tests of the Windows platform layer, and the end-to-end
# tests of the Linux build run against ZarnGG.exe). Wine's prefix lives in
# build-windows/wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
out="$root/build-windows"

# The end-to-end test programs are Linux programs (they make their fixtures
# with zip); the Windows side needs the POSIX-thread MinGW compilers, zlib
# built for MinGW, GoogleTest's sources and Wine.
"$root/tools/deps.sh" test
"$root/tools/deps.sh" windows

export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads Linux file names as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8
mkdir -p "$out"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  wineboot --init >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log"; exit 1; }
  wineserver --wait
fi
# One server for the whole run instead of one per program started.
wineserver --persistent=120
trap 'wineserver --kill 2>/dev/null || true' EXIT

# The Linux test programs that drive ZarnGG.exe (in the release build
# folder of tools/test.sh; only they are built here).
host="$root/build"
cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$host" -j"$jobs" --target windows_e2e_programs

# expat for MinGW, which Debian packages only for Linux: built static from
# Debian's own source package, once, under the build folder.
expat_prefix="$out/deps/expat"
if [ ! -f "$expat_prefix/include/expat.h" ]; then
  expat_src=$("$root/tools/debian_source.sh" expat "$out/deps")
  # Debian's tree keeps the library in a folder of the same name.
  [ -f "$expat_src/CMakeLists.txt" ] || expat_src="$expat_src/expat"
  cmake -S "$expat_src" -B "$out/deps/expat-build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$expat_prefix" -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF >/dev/null
  # Debian's security patches test "#if XML_DTD == 1"; the generated header
  # defines the switches empty.
  sed -i -E 's/^#define (XML_DTD|XML_NS|XML_GE)$/#define \1 1/' "$out/deps/expat-build/expat_config.h"
  cmake --build "$out/deps/expat-build" -j"$jobs" >/dev/null
  cmake --install "$out/deps/expat-build" >/dev/null
fi
expat_library=$(find "$expat_prefix" -name 'libexpat*.a' | head -n 1)

# CRC-32 from zlib: Debian has no ISA-L for MinGW.
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZARN_USE_ISAL=OFF -DZARN_HOST_BUILD="$host" \
  -DEXPAT_INCLUDE_DIR="$expat_prefix/include" -DEXPAT_LIBRARY="$expat_library"
cmake --build "$out" -j"$jobs"
(cd "$out" && ctest --output-on-failure -j"$jobs")
