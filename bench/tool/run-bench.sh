#!/usr/bin/env bash
# Times salient-points against its baselines on generated contours, then measures its phases
# in-process. One command, from the checkout:
#   bash bench/tool/run-bench.sh            # Release build in build-bench/, 11 rounds
#   ROUNDS=5 BUILD_DIR=/tmp/b bash bench/tool/run-bench.sh
# Not part of the tests: it takes a minute or two and its figures depend on the machine.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${BUILD_DIR:-$source_dir/build-bench}"
rounds="${ROUNDS:-11}"
precision="${PRECISION:-2.5}"

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DSALIENT_BUILD_TESTS=OFF \
  -DSALIENT_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target salient-points generate_bench_contours \
  literal_baseline opencv_startup read_file_only tool_timing salient_points_bench >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/salient-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tools="$build_dir/bench/tool"

echo "== $(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo 'unknown commit'), $(nproc) cores, $(date -u +%FT%TZ)"
echo
echo "== contours"
"$tools/generate_bench_contours" "$work"
echo
echo "== whole runs, each program its own process"
"$tools/tool_timing" "$work" "$rounds" "$precision" "$build_dir/src/app/salient-points" \
  "$tools/literal_baseline" "$tools/opencv_startup" "$tools/read_file_only"
echo
echo "== phases in-process (fresh memory each run, as a process has it)"
"$tools/salient_points_bench" --bench_dir="$work" --benchmark_min_time=0.5 \
  --benchmark_filter='^(Parse|Read|Approximate|MapIndices|Write|Phases)/'
echo
echo "== parse in-process with memory reused between runs (no first-touch page faults)"
"$tools/salient_points_bench" --bench_dir="$work" --warm_heap --benchmark_min_time=0.5 \
  --benchmark_filter='^(Parse|Read|Phases)/'
