#!/usr/bin/env bash
# Runs every fuzz harness of tests/fuzz in turn for SECONDS each (default 60), built with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]     e.g. scripts/fuzz.sh 600 bitmap targa
# Each harness starts from its seed corpus (tests/fuzz/corpus/<harness>/) and its kept
# regression inputs; new coverage goes to build/fuzz/corpus/<harness>/, so longer runs build
# on earlier ones. A failing input is written to build/fuzz/findings/<harness>/: copy it,
# named after its fault, to tests/fuzz/regressions/<harness>/ so every test run replays it.
# Exit status 0 when no harness found anything; 2 when clang is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed; fuzzing skipped" >&2
  exit 2
fi
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DBRINDLECAST_FUZZ=ON -DBRINDLECAST_GUI=OFF -DBRINDLECAST_BENCH=OFF \
  $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for source in "$root"/tests/fuzz/*Fuzz.cpp; do
    name="$(basename "$source" Fuzz.cpp)"
    harnesses+=("$(echo "$name" | tr '[:upper:]' '[:lower:]')")
  done
fi
targets=()
for name in "${harnesses[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

failed=()
for name in "${harnesses[@]}"; do
  corpus="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=()
  for dir in "$root/tests/fuzz/corpus/$name" "$root/tests/fuzz/regressions/$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  echo "== $name: $seconds s"
  # A slow input is a finding too: -timeout stops one that takes over 10 s.
  # libgettextpo's own leaks are filtered as in the test run; ours are still reported.
  if ! (cd "$findings" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" \
    "$build/tests/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 \
    -artifact_prefix="$findings/" >"$findings/log.txt" 2>&1); then
    failed+=("$name")
    tail -n 30 "$findings/log.txt"
  else
    grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs" "$findings/log.txt" | tail -n 1 || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]} (see $build/findings/)" >&2
  exit 1
fi
echo "fuzz.sh: no findings"
