#!/usr/bin/env bash
# Builds the Debian package of Brindlecast (a Release build, packed by CPack) into build/package.
# Install it with: sudo apt install ./build/package/brindlecast_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target brindlecast brindlecast-cli brindlecast_man_pages
rm -rf "$root/build/package"
cpack --config "$build/CPackConfig.cmake" -B "$root/build/package" >/dev/null
deb="$(ls "$root"/build/package/brindlecast_*.deb)"
if command -v lintian >/dev/null; then
  lintian "$deb" || true
fi
echo "Built $deb"
echo "Install it with: sudo apt install $deb"
