#!/usr/bin/env bash
# Installs the packages the build and the tests need, when missing (Debian).
set -euo pipefail
pkgs=(g++ cmake make libgtest-dev zlib1g-dev libisal-dev zip unzip python3 clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
