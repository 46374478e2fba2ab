#!/usr/bin/env bash
# Builds the Debian package of Brindlecast (a Release build, packed by CPack) into build/package.
# Install it with: sudo apt install ./build/package/brindlecast_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup.sh" run package
build="$root/build/release"
# The package holds neither tests nor the benchmark, so their packages are not needed here.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRINDLECAST_TESTS=OFF \
  -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target brindlecast brindlecast-cli brindlecast_man_pages
out="$root/build/package"
rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  exit 1
fi
deb="$(ls "$out"/brindlecast_*.deb)"
# Debian's own check of the package: errors (E:) and warnings (W:), if any.
if command -v lintian >/dev/null; then
  lintian "$deb" 2>&1 | grep -v "root privileges" || true
fi
echo "Built $deb"
echo "Install it with: sudo apt install $deb"
