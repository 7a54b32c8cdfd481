#!/usr/bin/env bash
# Fetches and unpacks the Debian source package of a library, for the
# Windows cross build of the libraries Debian packages only for Linux.
#   debian_source.sh PACKAGE DIR
# Unpacks PACKAGE (Debian's patches applied) into DIR/PACKAGE-<version> once
# and prints that folder. The apt lists and downloads are kept under DIR, so
# the system's sources are not changed; the files come from Debian's own
# archive and apt checks them against its signed index.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: debian_source.sh PACKAGE DIR" >&2; exit 2; }
package=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
command -v dpkg-source >/dev/null || "$(dirname "$0")/deps.sh" source

existing=$(find "$dir" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -n 1)
if [ -n "$existing" ]; then
  echo "$existing"
  exit 0
fi

apt_dir="$dir/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat > "$apt_dir/sources/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
EOF
apt_options=(
  -o Dir::Etc::SourceList=/dev/null
  -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root
)
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -print -quit)" ]; then
  apt-get "${apt_options[@]}" update -q >&2
fi
work="$dir/download-$package"
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get "${apt_options[@]}" source -q --download-only "$package" >&2)
dsc=$(find "$work" -maxdepth 1 -name '*.dsc' | sort | tail -n 1)
[ -n "$dsc" ] || { echo "debian_source.sh: no source package $package" >&2; exit 1; }
version=$(sed -n 's/^Version: //p' "$dsc" | head -n 1)
upstream=${version#*:}
upstream=${upstream%-*}
target="$dir/$package-$upstream"
dpkg-source --no-check -x "$dsc" "$target" >&2
rm -rf "$work"
echo "$target"
