#!/usr/bin/env bash
# Peak resident memory of salient-points (against its target of 16 bytes per point + 16 MiB) and of
# describe-regions, each run measured on its own with /usr/bin/time. Usage:
#   bench/memory/run-memory.sh [BUILD_DIR]   (default build-tests; the tree must be configured
#                                             with SALIENT_BUILD_BENCHMARKS=ON; JOBS=6 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-tests}
cmake --build "$build" -j "${JOBS:-6}" --target memory_inputs salient-points describe-regions >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_inputs="$build/bench/memory/memory_inputs"

peak_kib() { # command... -> peak RSS in KiB
  /usr/bin/time -f '%M' -o "$work/rss" "$@" </dev/null >/dev/null
  cat "$work/rss"
}

echo "salient-points, precision 2.5, index mode; target: peak at most 16 bytes per point + 16 MiB"
printf '%12s %14s %16s %14s %10s\n' points "peak (MiB)" "target (MiB)" "bytes/point" target
for n in 1000 100000 1000000 5000000; do
  "$make_inputs" contour "$n" "$work/contour.txt"
  kib=$(peak_kib "$build/src/programs/salient-points" "$work/contour.txt" "$work/out.txt" 2.5 1)
  awk -v n="$n" -v k="$kib" 'BEGIN { bound = (16 * n + 16 * 1048576) / 1024;
      printf "%12d %14.1f %16.1f %14.1f %10s\n", n, k / 1024, bound / 1024, k * 1024 / n,
      k <= bound ? "met" : "NOT MET" }'
done
rm -f "$work/contour.txt"

echo
echo "describe-regions, regions of 60 points"
printf '%12s %14s\n' regions "peak (MiB)"
for r in 1000 10000 100000; do
  "$make_inputs" regions "$r" 60 "$work/many.region"
  kib=$(peak_kib "$build/src/programs/describe-regions" "$work" "$work" many)
  awk -v r="$r" -v k="$kib" 'BEGIN { printf "%12d %14.1f\n", r, k / 1024 }'
done
