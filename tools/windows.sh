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

# The 7z reader's libraries: Debian packages neither liblzma nor libarchive
# for MinGW, so both are built static from Debian's source packages, with
# only what the 7z reader needs (libarchive's 7z format over liblzma and
# zlib; no crypto, XML, iconv or other compressors), once: the result is
# kept in build-windows/deps/mingw.
deps="$out/deps"
prefix="$deps/mingw"
toolchain="$root/cmake/mingw-w64.cmake"
if [ ! -f "$prefix/lib/libarchive.a" ]; then
  echo "Building liblzma and libarchive for MinGW in $deps"
  rm -rf "$prefix" && mkdir -p "$prefix/lib" "$prefix/include"
  xz=$("$root/tools/debian_source.sh" xz-utils "$deps")
  cmake -S "$xz" -B "$deps/build-xz" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF >"$deps/xz.log"
  cmake --build "$deps/build-xz" -j"$jobs" --target liblzma >>"$deps/xz.log"
  cp "$deps/build-xz/liblzma.a" "$prefix/lib/"
  cp -r "$xz/src/liblzma/api/lzma.h" "$xz/src/liblzma/api/lzma" "$prefix/include/"
  archive=$("$root/tools/debian_source.sh" libarchive "$deps")
  off=()
  for o in OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX LIBGCC CNG \
           TAR CPIO CAT XATTR ACL ICONV TEST INSTALL; do
    off+=("-DENABLE_$o=OFF")
  done
  # The results of its configure checks are known (cmake/libarchive-mingw-checks.cmake).
  cmake -C "$root/cmake/libarchive-mingw-checks.cmake" -S "$archive" -B "$deps/build-libarchive" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF "${off[@]}" -DPOSIX_REGEX_LIB=NONE -DENABLE_LZMA=ON -DENABLE_ZLIB=ON \
    -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
    -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" >"$deps/libarchive.log"
  cmake --build "$deps/build-libarchive" -j"$jobs" --target archive_static >>"$deps/libarchive.log"
  cp "$archive/libarchive/archive.h" "$archive/libarchive/archive_entry.h" "$prefix/include/"
  cp "$(find "$deps/build-libarchive" -name 'libarchive*.a' | head -n 1)" "$prefix/lib/libarchive.a"
fi

# expat for MinGW, which Debian packages only for Linux: built static from
# Debian's own source package, once, under the build folder.
expat_prefix="$deps/expat"
if [ ! -f "$expat_prefix/include/expat.h" ]; then
  expat_src=$("$root/tools/debian_source.sh" expat "$deps")
  # Debian's tree keeps the library in a folder of the same name.
  [ -f "$expat_src/CMakeLists.txt" ] || expat_src="$expat_src/expat"
  cmake -S "$expat_src" -B "$deps/expat-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$expat_prefix" -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF >/dev/null
  # Debian's security patches test "#if XML_DTD == 1"; the generated header
  # defines the switches empty.
  sed -i -E 's/^#define (XML_DTD|XML_NS|XML_GE)$/#define \1 1/' "$deps/expat-build/expat_config.h"
  cmake --build "$deps/expat-build" -j"$jobs" >/dev/null
  cmake --install "$deps/expat-build" >/dev/null
fi
expat_library=$(find "$expat_prefix" -name 'libexpat*.a' | head -n 1)

# CRC-32 from zlib: Debian has no ISA-L for MinGW.
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DZARN_USE_ISAL=OFF -DZARN_HOST_BUILD="$host" -DZARN_WINDOWS_DEPS="$prefix" \
  -DEXPAT_INCLUDE_DIR="$expat_prefix/include" -DEXPAT_LIBRARY="$expat_library"
cmake --build "$out" -j"$jobs"
(cd "$out" && ctest --output-on-failure -j"$jobs")
