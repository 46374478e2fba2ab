#!/usr/bin/env bash
# Builds Brindlecast (Release) and opens its window. Installs only what that build needs: the
# tests and the benchmark are left out (scripts/test.sh builds them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBRINDLECAST_TESTS=OFF \
  -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target brindlecast brindlecast-cli
exec "$root/build/release/app/brindlecast" "$@"
